// The runtime: owns the services, the stage and the scene manager, and runs the app's one loop.
//
// Each turn of the loop runs, one after another on the one thread: input, due timers, network
// completions, animations (overlay slides, scrolling), then renders the frame when something
// changed, in a window at most once a display refresh. While an animation runs it turns at 30
// frames per second; otherwise it sleeps until the next timer, an input event, network activity
// or the next frame a change waits for.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/ads.h"
#include "platform/alerts.h"
#include "platform/animation.h"
#include "platform/audio.h"
#include "platform/camera.h"
#include "platform/display.h"
#include "platform/files.h"
#include "platform/keys.h"
#include "platform/net.h"
#include "platform/scene.h"
#include "platform/system.h"
#include "platform/timers.h"

namespace platform {

class Stage;
class DisplayObject;
struct TouchEvent;
class Backend;
class Renderer;
class ScriptRunner;

struct EngineOptions {
  std::string profile = "default";  // --profile NAME
  bool headless = false;            // --headless: no window, real network, real time
  int scale = 2;                    // --scale N: window pixels per content point
  // The window picks the scale that fits the screen (2 where it fits): what parseOptions sets
  // when the command line has no --scale. Programs that build options keep the scale they give.
  bool fitWindow = false;
  // --place N/M: the window is the N-th of M side by side on the screen (0/0: centred alone).
  int place = 0, places = 0;
  bool simulator = false;             // --simulator
  std::string script;                 // --script FILE, or - for standard input
  std::string dumpUi;                 // --dump-ui FILE: written once the first screen is shown
  std::string cameraDir;              // --camera-dir DIR
  std::filesystem::path resourceDir;  // "" finds the built assets beside the program
  // Everything on the command line the engine does not know, in order (the app's own options).
  std::vector<std::string> rest;

  // Set by programs, not on the command line.
  bool virtualTime = false;  // headless only: time moves when advanced (tests)
  NetConfig net;             // for the real network
};

// Parses the engine's options out of `args` (without the program name); others go to `rest`.
// On a bad value `error` says which option and the returned options are the defaults.
EngineOptions parseOptions(const std::vector<std::string>& args, std::string& error);
EngineOptions parseOptions(int argc, char** argv, std::string& error);

// The built assets: $QUILLORA_ASSET_DIR, else an "assets" folder beside the program or a few
// levels above it (build/assets for build/platform/quillora-demo).
std::filesystem::path defaultResourceDir();

// What tests put in place of the real services.
struct EngineServices {
  std::unique_ptr<Network> network;  // default: the real (curl) network
  std::unique_ptr<Audio> audio;      // default: SDL_mixer on the desktop, recording when headless
  std::unique_ptr<Files> files;      // default: the profile's folders
  std::unique_ptr<Camera> camera;    // default: the --camera-dir folder camera (and in a window
                                     // the desktop's file chooser)
};

class Engine {
 public:
  explicit Engine(EngineOptions options, EngineServices services = {});
  ~Engine();
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;

  // The engine that is alive (there is one at a time).
  static Engine& current();
  static bool exists();

  const EngineOptions& options() const { return options_; }
  bool headless() const;

  Files& files() { return *files_; }
  KeyValueStore& store() { return *store_; }
  Network& network() { return *network_; }
  Audio& audio() { return *audio_; }
  Stage& stage() { return *stage_; }
  Timers& timers() { return timers_; }
  Random& random() { return random_; }
  Animator& animator() { return animator_; }
  SceneManager& scenes() { return *scenes_; }
  Alerts& alerts() { return *alerts_; }
  System& system() { return *system_; }
  Camera& camera() { return *camera_; }
  // The house banner: drawn by the engine on the top layer while it shows.
  HouseBannerAds& ads() { return ads_; }

  // Keys: the app's one handler (see keys.h for the back key's default treatment).
  void setKeyHandler(KeyHandler handler) { keyHandler_ = std::move(handler); }
  // Delivers a key event as the device would; returns whether the app handled it.
  bool key(const KeyEvent& event);
  // Delivers a touch in content points to the stage (modal layers first).
  void touch(const TouchEvent& event);
  // The mouse wheel at a content point, `delta` in points (see Stage::dispatchWheel).
  void wheel(Point at, Point delta);
  // Delivers a file dropped on the window to the system's drop handlers.
  void dropFile(const std::filesystem::path& file);

  // Runs the loop until quit(); returns the exit code. On virtual time the clock jumps from one
  // due moment to the next, and the loop ends when nothing is left to happen.
  int run();
  void quit(int exitCode = 0);
  bool quitting() const { return quitting_; }
  int exitCode() const { return exitCode_; }

  // One turn of the loop without sleeping.
  void step();
  // Virtual time: moves the clock forward `ms`, running timers, network completions and animation
  // frames (every 33 ms while one runs) in time order.
  void advance(TimeMs ms);

  // Renders what changed; true when anything was drawn.
  bool render();
  // The whole content at the current scale as a PNG file.
  bool screenshot(const std::filesystem::path& file);
  // The display tree as JSON (also what --dump-ui and F12 write).
  nlohmann::json uiTree() const;
  bool dumpUi(const std::filesystem::path& file) const;

  // Runs a UI script on this engine (what --script does). False with a message when the file
  // cannot be read or has a bad line.
  bool runScript(const std::filesystem::path& file, std::string& error);
  bool runScriptSource(const std::string& source, std::string& error);
  // Runs commands read from `input` as they come, each line's outcome written to `replies`
  // (what --script - does with standard input and output).
  void runScriptStream(int input, int replies);
  // The script started by runScript (null when none).
  const ScriptRunner* script() const { return script_.get(); }

  static constexpr int frameMs = 33;

 private:
  void turn();
  void tickAnimations();
  void afterHandlers();
  int sleepBudgetMs() const;
  TimeMs nextFrameMs() const;  // when a window may show its next frame
  void runVirtual();
  void drawBanner();

  EngineOptions options_;
  Timers timers_;
  Random random_;
  Animator animator_;
  std::unique_ptr<Files> files_;
  std::unique_ptr<KeyValueStore> store_;
  std::unique_ptr<Network> network_;
  std::unique_ptr<Audio> audio_;
  std::unique_ptr<Stage> stage_;
  std::unique_ptr<SceneManager> scenes_;
  std::unique_ptr<Alerts> alerts_;
  std::unique_ptr<System> system_;
  std::unique_ptr<Camera> camera_;
  HouseBannerAds ads_;
  std::shared_ptr<DisplayObject> banner_;
  std::unique_ptr<Backend> backend_;
  std::unique_ptr<Renderer> renderer_;
  std::unique_ptr<ScriptRunner> script_;
  KeyHandler keyHandler_;
  bool quitting_ = false;
  int exitCode_ = 0;
  TimeMs lastFrameMs_ = -1;    // the last animation frame
  TimeMs lastPresentMs_ = -1;  // the last frame shown
  std::string dumpedScene_;
};

// The live engine (shorthand for Engine::current()).
inline Engine& engine() {
  return Engine::current();
}

}  // namespace platform
