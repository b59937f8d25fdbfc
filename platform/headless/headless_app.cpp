// A whole engine for tests: headless, virtual time, scripted network, throw-away folders.
#include <stdlib.h>

#include <cstdio>
#include <stdexcept>

#include "platform/audio.h"
#include "platform/display.h"
#include "platform/script.h"
#include "platform/testing.h"
#include "platform/ui_tree.h"

namespace platform {
namespace {

// mkdtemp replaces the six X's inside the string itself, so the returned pattern is the path of
// the new folder.
std::filesystem::path makeTempRoot() {
  std::string pattern = (std::filesystem::temp_directory_path() / "quillora-test-XXXXXX").string();
  if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot make a temporary folder");
  return pattern;
}

EngineOptions headlessOptions(const HeadlessOptions& options) {
  EngineOptions engine;
  engine.profile = options.profile;
  engine.headless = true;
  engine.virtualTime = true;
  engine.scale = options.scale;
  engine.resourceDir = options.resourceDir.empty() ? defaultResourceDir() : options.resourceDir;
  return engine;
}

}  // namespace

HeadlessApp::HeadlessApp(HeadlessOptions options) : root_(makeTempRoot()) {
  EngineOptions engineOptions = headlessOptions(options);
  EngineServices services;
  services.files =
      std::make_unique<Files>(engineOptions.resourceDir, root_ / "documents", root_ / "tmp");
  // The network keeps a reference to the Files object. Moving services later moves only the owning
  // pointer, so that reference stays good.
  auto network = makeScriptedNetwork(*services.files);
  // The engine takes ownership of the network and the camera; the plain pointers kept here let
  // tests script them and are valid only while the engine lives.
  network_ = network.get();
  services.network = std::move(network);
  auto camera = std::make_unique<ScriptedCamera>();
  camera_ = camera.get();
  services.camera = std::move(camera);
  engine_ = std::make_unique<Engine>(std::move(engineOptions), std::move(services));
  engine_->random().seed(options.seed);
  ui_.emplace(*engine_);
}

HeadlessApp::~HeadlessApp() {
  // The engine goes before its folders, so whatever it does while closing still finds them. The
  // error code keeps a failed removal from throwing out of the destructor.
  engine_.reset();
  std::error_code ec;
  std::filesystem::remove_all(root_, ec);
}

void HeadlessApp::goTo(const std::string& scene, const SceneParams& params) {
  engine_->scenes().gotoScene(scene, params);
  // One turn of the loop runs before returning, so the caller need not step the engine itself
  // after asking for the scene.
  engine_->step();
}

std::string HeadlessApp::currentScene() const {
  return engine_->scenes().currentScene();
}

DisplayObject* HeadlessApp::find(std::string_view text, bool contains) const {
  return ui_->find(text, contains);
}

std::size_t HeadlessApp::count(std::string_view text) const {
  return findAllByText(engine_->stage(), text).size();
}

bool HeadlessApp::pressAndRelease(std::string_view text, TimeMs ms) {
  DisplayObject* object = find(text);
  if (!object) return false;
  // The point is taken once, before time advances: the handlers run meanwhile may move or free the
  // object, so it is not used again and the release lands where the press did.
  const Point c = object->contentBounds().center();
  ui_->touchAt(TouchPhase::Began, c.x, c.y);
  advance(ms);
  ui_->touchAt(TouchPhase::Ended, c.x, c.y);
  return true;
}

std::vector<std::string> HeadlessApp::soundsPlayed() const {
  auto* recording = dynamic_cast<RecordingAudio*>(&engine_->audio());
  // Gives an empty list when the engine's audio is not the recording one.
  return recording ? recording->played() : std::vector<std::string>{};
}

// Returns 2, with the reason in error, when the source cannot be started. Otherwise the result is
// the exit code of run(), and error is replaced by the script's own error text if a script is
// present.
int HeadlessApp::runScript(const std::string& source, std::string& error) {
  if (!engine_->runScriptSource(source, error)) return 2;
  const int code = engine_->run();
  if (engine_->script()) error = engine_->script()->error();
  return code;
}

}  // namespace platform
