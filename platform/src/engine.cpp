// The runtime and its one loop.
#include "platform/engine.h"
#include "platform/text_field.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "platform/audio.h"
#include "platform/display.h"
#include "platform/render.h"
#include "platform/script.h"
#include "platform/ui_tree.h"
#include "src/backend.h"

namespace platform {
namespace {

// Set at the end of the constructor. The destructor clears it only if it still points to that
// engine, so an older engine going away does not unset a newer one.
Engine* live = nullptr;

}  // namespace

std::filesystem::path defaultResourceDir() {
  if (const char* env = std::getenv("QUILLORA_ASSET_DIR"); env && *env) return env;
  std::error_code ec;
  // The search covers the program's own folder and three above it: for /q/build/app/bin/game these
  // are /q/build/app/bin, /q/build/app, /q/build and /q. If the link cannot be read, the loop is
  // skipped and the current folder is used.
  auto dir = std::filesystem::read_symlink("/proc/self/exe", ec).parent_path();
  for (int up = 0; up < 4 && !ec && !dir.empty(); ++up, dir = dir.parent_path()) {
    // A folder named "assets" counts only with pictures in it: build/app/assets is the asset
    // build's own folder, build/assets what it makes.
    if (std::filesystem::is_directory(dir / "assets" / "images")) return dir / "assets";
  }
  return std::filesystem::current_path(ec) / "assets";
}

// The order matters: the files come before the store and the network that use them, the stage
// before scenes and alerts, and the backend before the renderer, which takes its scale. Virtual
// time needs headless as well; with a window the clock is real.
Engine::Engine(EngineOptions options, EngineServices services)
    : options_(std::move(options)), timers_(options_.headless && options_.virtualTime) {
  if (options_.resourceDir.empty()) options_.resourceDir = defaultResourceDir();
  files_ = services.files
               ? std::move(services.files)
               : std::make_unique<Files>(Files::forProfile(options_.profile, options_.resourceDir));
  store_ = std::make_unique<KeyValueStore>(files_->dir(Folder::Documents) / "keyvalue.json");
  network_ =
      services.network ? std::move(services.network) : makeSystemNetwork(options_.net, *files_);
  if (services.audio) {
    audio_ = std::move(services.audio);
  } else if (options_.headless) {
    audio_ = std::make_unique<RecordingAudio>();
  } else {
    audio_ = makeSystemAudio();
  }
  // The headless game keeps to the folder, so that nothing opens on a machine running tests; the
  // system's own camera may offer more (the desktop's file chooser, the browser's picture input).
  if (services.camera)
    camera_ = std::move(services.camera);
  else if (options_.headless)
    camera_ = makeFolderCamera(options_.cameraDir, timers_);
  else
    camera_ = makeSystemCamera(options_, timers_);
  stage_ = std::make_unique<Stage>();
  scenes_ = std::make_unique<SceneManager>(*stage_, animator_);
  scenes_->setEngine(this);
  alerts_ = std::make_unique<Alerts>(*stage_);
  system_ = std::make_unique<System>(options_.headless ? "headless" : systemPlatformName(),
                                     options_.simulator);
  backend_ = options_.headless ? makeHeadlessBackend(options_) : makeWindowBackend(options_);
  system_->onTitleChanged([this](const std::string& title) { backend_->setTitle(title); });
  ads_.setChangeListener([this] { drawBanner(); });
  renderer_ = std::make_unique<Renderer>(backend_->renderScale());
  const auto font = options_.resourceDir / "fonts" / "Montserrat-Regular.ttf";
  if (std::filesystem::exists(font)) registerFontFile(font);
  // Last, so that current() gives a finished engine. Code run by the steps above must not call it.
  live = this;
  detail::useAnimator(&animator_);
}

Engine::~Engine() {
  // Reset by hand to fix the order: the script refers to this engine, and scene handlers may still
  // call current(), so `live` is cleared after them.
  script_.reset();
  scenes_.reset();  // scenes' handlers may still use the services
  alerts_.reset();
  detail::useAnimator(nullptr);
  if (live == this) live = nullptr;
}

Engine& Engine::current() {
  // Stops the program instead of returning null; ask exists() first where an engine may not be
  // there.
  if (!live) {
    std::fprintf(stderr, "no engine is running\n");
    std::abort();
  }
  return *live;
}

bool Engine::exists() {
  return live != nullptr;
}

bool Engine::headless() const {
  return options_.headless;
}

// Runs at each change the ads report and starts afresh: the old picture goes first, so hiding the
// banner is just an early return.
void Engine::drawBanner() {
  if (banner_) banner_->removeSelf();
  banner_.reset();
  if (!ads_.bannerShowing()) return;
  auto image = Image::create(*files_, kHouseBannerImage, Folder::Resource, kHouseBannerWidth,
                             kHouseBannerHeight);
  image->setPosition(ads_.bannerX(), ads_.bannerY());
  image->setName("house banner");
  stage_->top().insertAt(0, image);  // beneath alerts and native views
  banner_ = image;
}

bool Engine::key(const KeyEvent& event) {
  // The field that has the keyboard takes its editing keys before the app sees them.
  if (auto* field = TextField::focused(); field && field->key(event)) {
    afterHandlers();
    return true;
  }
  const bool handled = keyHandler_ ? keyHandler_(event) : false;
  afterHandlers();
  // Only the release of "back" quits, and only if nobody took it. A key the text field took
  // returned earlier and never gets here.
  if (!handled && event.name == "back" && event.phase == "up") quit(0);
  return handled;
}

void Engine::touch(const TouchEvent& event) {
  TouchEvent stamped = event;
  // Stamped with the engine's clock, so that under virtual time touches and timers agree.
  stamped.timeMs = timers_.nowMs();
  // A touch anywhere else takes the keyboard from the field that has it.
  if (auto* field = TextField::focused(); field && event.phase == TouchPhase::Began &&
                                          !field->contentBounds().contains({event.x, event.y}))
    field->blur();
  stage_->dispatchTouch(stamped);
  afterHandlers();
}

void Engine::dropFile(const std::filesystem::path& file) {
  system_->fileDropped(file);
  afterHandlers();
}

void Engine::wheel(Point at, Point delta) {
  stage_->dispatchWheel(at, delta);
  afterHandlers();
}

void Engine::quit(int exitCode) {
  // The first code wins: quit(2) followed by quit(0) ends with 2. run() sleeps in the network's
  // wait, hence the wakeup.
  if (!quitting_) exitCode_ = exitCode;
  quitting_ = true;
  network_->wakeup();
}

// Between handlers: free what they removed, and keep --dump-ui's file on the current screen.
void Engine::afterHandlers() {
  scenes_->collect();
  alerts_->collect();
  // Written when the current scene changes, not for changes within it.
  if (!options_.dumpUi.empty() && scenes_->currentScene() != dumpedScene_) {
    dumpedScene_ = scenes_->currentScene();
    dumpUi(options_.dumpUi);
  }
}

void Engine::tickAnimations() {
  const TimeMs now = timers_.nowMs();
  if (!animator_.active()) return;
  // Turns may come far more often than frames; a tick waits until frameMs has passed since the
  // last one. A negative lastFrameMs_ means there has been none yet.
  if (lastFrameMs_ >= 0 && now - lastFrameMs_ < frameMs) return;
  lastFrameMs_ = now;
  animator_.tick(now);
  afterHandlers();
}

// One round of the loop: input, timers, network, animations, then drawing. Handlers may run in
// each of the first stages, so what they removed is collected before the next begins.
void Engine::turn() {
  backend_->pollInput(*this);
  if (script_) script_->readInput();
  // Under virtual time advance() runs the timers, as it is what moves the clock.
  if (!timers_.isVirtual()) timers_.runDue();
  afterHandlers();
  network_->wait(0);
  afterHandlers();
  tickAnimations();
  // At most a frame a refresh: changes that come sooner wait for the next one, which reads the
  // input that came meanwhile first (this turn began with it), so the newest touch is in it.
  if (backend_->drawsEveryTurn() && nextFrameMs() <= timers_.nowMs()) render();
}

TimeMs Engine::nextFrameMs() const {
  // Nothing presented yet means the first frame is due at once.
  return lastPresentMs_ < 0 ? 0 : lastPresentMs_ + backend_->frameIntervalMs();
}

void Engine::step() {
  turn();
}

// The shortest wait that misses nothing. At 1000, with a backend limit of 50, a timer due at 1040
// and a pending change that may be drawn at 1010, the budget goes 50, 40, 10. Anything overdue
// gives 0.
int Engine::sleepBudgetMs() const {
  const TimeMs now = timers_.nowMs();
  TimeMs budget = backend_->maxSleepMs();
  if (auto due = timers_.nextDue()) budget = std::min(budget, std::max<TimeMs>(0, *due - now));
  if (animator_.active()) {
    const TimeMs frameDue = lastFrameMs_ < 0 ? now : lastFrameMs_ + frameMs;
    budget = std::min(budget, std::max<TimeMs>(0, frameDue - now));
  }
  if (backend_->drawsEveryTurn() && stage_->needsRender())
    budget = std::min(budget, std::max<TimeMs>(0, nextFrameMs() - now));
  return static_cast<int>(budget);
}

// A script the caller has already started is kept and the option ignored. "-" reads commands from
// standard input and replies on standard output; a script file that cannot be read or parsed ends
// with code 2.
int Engine::run() {
  if (options_.script == "-" && !script_) {
    runScriptStream(STDIN_FILENO, STDOUT_FILENO);
  } else if (!options_.script.empty() && !script_) {
    std::string error;
    if (!runScript(options_.script, error)) {
      std::fprintf(stderr, "%s\n", error.c_str());
      return 2;
    }
  }
  if (timers_.isVirtual()) {
    runVirtual();
    return exitCode_;
  }
  if (backend_->ownsLoop()) {
    backend_->runLoop([this] {
      // The backend calls this for each turn and stops on false. The flag is read again after the
      // turn, since a handler may have quit in it.
      if (!quitting_) turn();
      return !quitting_;
    });
    return exitCode_;
  }
  while (!quitting_) {
    turn();
    // Leaves without a last sleep when the turn itself asked to quit.
    if (quitting_) break;
    std::vector<int> wake = backend_->wakeFds();
    // The script's input joins the wait, so a command arriving ends the sleep.
    if (script_ && script_->inputFd() >= 0) wake.push_back(script_->inputFd());
    network_->wait(sleepBudgetMs(), wake);
  }
  return exitCode_;
}

// Virtual time: jump from one due moment to the next; stop when nothing is left to happen.
void Engine::runVirtual() {
  while (!quitting_) {
    turn();
    if (script_ && script_->finished()) break;
    std::optional<TimeMs> next = timers_.nextDue();
    if (animator_.active()) {
      const TimeMs frameDue = lastFrameMs_ < 0 ? timers_.nowMs() : lastFrameMs_ + frameMs;
      next = next ? std::min(*next, frameDue) : frameDue;
    }
    // No timer and no animation left: the clock has nowhere to jump to.
    if (!next) break;
    // Something already due gives advance(0), which still runs it.
    advance(std::max<TimeMs>(0, *next - timers_.nowMs()));
  }
}

// Moves from one due moment to the next, so that each timer sees its own time and those it starts
// within the span run too. From 100, advance(50) with timers at 120 and 140 stops at both and ends
// at 150. Does nothing on a real clock.
void Engine::advance(TimeMs ms) {
  if (!timers_.isVirtual()) return;
  const TimeMs target = timers_.nowMs() + std::max<TimeMs>(0, ms);
  for (;;) {
    network_->wait(0);
    afterHandlers();
    if (quitting_) break;
    std::optional<TimeMs> next = timers_.nextDue();
    if (animator_.active()) {
      const TimeMs frameDue =
          lastFrameMs_ < 0 ? timers_.nowMs() : std::max(timers_.nowMs(), lastFrameMs_ + frameMs);
      next = next ? std::min(*next, frameDue) : frameDue;
    }
    if (!next || *next > target) break;
    timers_.setVirtualNow(*next);
    timers_.runDue();
    afterHandlers();
    tickAnimations();
  }
  // The clock ends on the target even if the last event came earlier or a quit cut the loop short.
  timers_.setVirtualNow(target);
}

bool Engine::render() {
  if (renderer_->scale() != backend_->renderScale()) {
    renderer_ = std::make_unique<Renderer>(backend_->renderScale());
    // The new renderer has none of the earlier picture, so a repaint of only the changed areas
    // would leave gaps.
    stage_->invalidateAll();
  }
  if (!stage_->needsRender()) return false;
  // Nothing was presented, so lastPresentMs_ stays and the next frame is not put off.
  if (!renderer_->render(*stage_)) return false;
  backend_->present(*renderer_, renderer_->drawn());
  lastPresentMs_ = timers_.nowMs();
  return true;
}

bool Engine::screenshot(const std::filesystem::path& file) {
  // Brings the picture up to date first. Its result is ignored: false may just mean that nothing
  // had changed.
  render();
  return renderer_->writePng(file);
}

nlohmann::json Engine::uiTree() const {
  return dumpTree(*stage_);
}

bool Engine::dumpUi(const std::filesystem::path& file) const {
  std::ofstream out(file, std::ios::trunc);
  // Texts may hold any bytes: the file says U+FFFD for those that are no UTF-8, never throws.
  out << uiTree().dump(2, ' ', false, nlohmann::json::error_handler_t::replace) << "\n";
  // A file that could not be opened shows here too, as writing to a failed stream does nothing.
  return static_cast<bool>(out);
}

bool Engine::runScript(const std::filesystem::path& file, std::string& error) {
  std::ifstream in(file);
  if (!in) {
    error = "script: cannot read " + file.string();
    return false;
  }
  std::string source((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return runScriptSource(source, error);
}

void Engine::runScriptStream(int input, int replies) {
  script_ = std::make_unique<ScriptRunner>(*this, input, replies);
  script_->start();
}

bool Engine::runScriptSource(const std::string& source, std::string& error) {
  std::vector<ScriptCommand> commands;
  // The whole source is parsed before anything starts: one bad command means none of them runs,
  // and the script in place stays.
  if (!parseScript(source, commands, error)) return false;
  script_ = std::make_unique<ScriptRunner>(*this, std::move(commands));
  script_->start();
  return true;
}

}  // namespace platform
