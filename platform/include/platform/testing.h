// Driving the app through its real input path: for UI tests, scripts and screenshot tours.
//
// UiDriver works on any engine (it is what --script uses). HeadlessApp is a whole engine on the
// headless backend for tests: virtual time, a scripted network, a scripted camera, recorded
// sounds, and fresh documents and temporary folders that are removed afterwards.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/camera.h"
#include "platform/display.h"
#include "platform/engine.h"

namespace platform {

class DisplayObject;

class UiDriver {
 public:
  explicit UiDriver(Engine& engine) : engine_(engine) {}

  // The `nth` (from 1, frontmost first) visible object showing exactly `text` (or containing
  // it); null when there are fewer.
  DisplayObject* find(std::string_view text, bool contains = false, int nth = 1) const;
  // The `nth` (from 1, frontmost first) visible object of that name; null when there are fewer.
  DisplayObject* findNamed(std::string_view name, int nth = 1) const;
  // Touches go to the centre of the object found, through hit testing like a finger's.
  // Each returns false when no such object shows.
  bool tap(std::string_view text, bool contains = false, int nth = 1);  // began, then ended
  bool touchBegan(std::string_view text, bool contains = false);        // began only
  bool tapNamed(std::string_view name, int nth = 1);
  void tapAt(double x, double y);
  void touchAt(TouchPhase phase, double x, double y);
  // began at the first point, `steps` moves on the way, ended at the last.
  void drag(double x1, double y1, double x2, double y2, int steps = 10);
  // Down and up; returns whether the app handled the "down". `name` may carry "ctrl+" and
  // "shift+" in front (see keyNamed).
  bool key(const std::string& name);
  // Types into the text field that has the keyboard, as the window system's text input
  // delivers it; false when no field has it.
  bool type(const std::string& text);

 private:
  Engine& engine_;
};

struct HeadlessOptions {
  std::string profile = "test";
  int scale = 2;
  std::filesystem::path resourceDir;  // "" : the built assets
  std::uint32_t seed = 1;             // the engine's random numbers
};

class HeadlessApp {
 public:
  explicit HeadlessApp(HeadlessOptions options = {});
  ~HeadlessApp();
  HeadlessApp(const HeadlessApp&) = delete;
  HeadlessApp& operator=(const HeadlessApp&) = delete;

  Engine& engine() { return *engine_; }
  ScriptedNetwork& network() { return *network_; }
  // Present, with every capture open until the test answers it.
  ScriptedCamera& camera() { return *camera_; }
  UiDriver& ui() { return *ui_; }
  Audio& audio() { return engine_->audio(); }

  void goTo(const std::string& scene, const SceneParams& params = {});
  std::string currentScene() const;

  DisplayObject* find(std::string_view text, bool contains = false) const;
  bool shows(std::string_view text, bool contains = false) const { return find(text, contains); }
  // How many visible objects show exactly `text`.
  std::size_t count(std::string_view text) const;
  bool tap(std::string_view text, int nth = 1) { return ui_->tap(text, false, nth); }
  bool tapNamed(std::string_view name) { return ui_->tapNamed(name); }
  bool touchBegan(std::string_view text) { return ui_->touchBegan(text); }
  void tapAt(double x, double y) { ui_->tapAt(x, y); }
  // Began, `ms` of virtual time, then ended, all at the object's centre.
  bool pressAndRelease(std::string_view text, TimeMs ms);
  void drag(double x1, double y1, double x2, double y2, int steps = 10) {
    ui_->drag(x1, y1, x2, y2, steps);
  }
  bool key(const std::string& name) { return ui_->key(name); }
  bool type(const std::string& text) { return ui_->type(text); }
  // A file dropped on the window, as the desktop delivers it.
  void dropFile(const std::filesystem::path& file) { engine_->dropFile(file); }

  // Moves virtual time: timers, network completions and animation frames run on the way.
  void advance(TimeMs ms) { engine_->advance(ms); }
  bool screenshot(const std::filesystem::path& file) { return engine_->screenshot(file); }

  // The names of the sounds played so far, in order.
  std::vector<std::string> soundsPlayed() const;

  std::vector<AlertInfo> alerts() const { return engine_->alerts().showing(); }
  bool answerAlert(int index) { return engine_->alerts().answer(index); }

  // Runs a UI script to its end on virtual time; returns the exit code (1 when a line failed)
  // and the message in `error`.
  int runScript(const std::string& source, std::string& error);

  const std::filesystem::path& folder() const { return root_; }

 private:
  std::filesystem::path root_;
  ScriptedNetwork* network_ = nullptr;
  ScriptedCamera* camera_ = nullptr;
  std::unique_ptr<Engine> engine_;
  std::optional<UiDriver> ui_;
};

}  // namespace platform
