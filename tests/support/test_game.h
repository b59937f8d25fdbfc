// The real game on the headless backend, for screen tests: start-up runs as on a launch, the
// network is scripted (the test answers each request), time is virtual, sounds are recorded.
#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "globals.h"
#include "platform/facebook.h"
#include "platform/push.h"
#include "platform/testing.h"
#include "services.h"
#include "startup/settings.h"

class TestGame {
 public:
  // `launch` false: the engine and services only; the test calls launch() itself (for example
  // after writing a "savedata" to read). `scale`: pixels per point of the frames it draws.
  explicit TestGame(bool launch = true, int scale = 2);
  ~TestGame();

  void launch();

  platform::HeadlessApp& app() { return app_; }
  platform::Engine& engine() { return app_.engine(); }
  platform::ScriptedNetwork& network() { return app_.network(); }
  // Present; the test answers each capture (a file, or none for a cancelled one).
  platform::ScriptedCamera& camera() { return app_.camera(); }
  platform::ScriptedPush& push() { return push_; }
  // The Facebook plug-in: records logins and Graph requests; the test fires their events.
  platform::ScriptedFacebook& facebook() { return facebook_; }
  const Settings& settings() const { return settings_; }

  std::string currentScene() const { return app_.currentScene(); }
  void goTo(const std::string& scene, const platform::SceneParams& params = {}) {
    app_.goTo(scene, params);
  }
  bool shows(std::string_view text, bool contains = false) const {
    return app_.shows(text, contains);
  }
  // `nth` picks among several objects showing the text, frontmost first (two tiles of one letter).
  bool tap(std::string_view text, int nth = 1) { return app_.tap(text, nth); }
  bool tapNamed(std::string_view name) { return app_.tapNamed(name); }
  std::size_t count(std::string_view text) const { return app_.count(text); }
  bool touchBegan(std::string_view text) { return app_.touchBegan(text); }
  void advance(platform::TimeMs ms) { app_.advance(ms); }
  void dropFile(const std::filesystem::path& file) { app_.dropFile(file); }
  std::vector<std::string> soundsPlayed() const { return app_.soundsPlayed(); }

  // The open request whose address ends in `suffix` (the path after the API base address, for
  // example "players/findbyfb/123"), or whose address contains it when no address ends in it.
  std::optional<platform::RecordedRequest> open(const std::string& suffix) const;
  // Every request made so far whose address contains `part`.
  std::vector<platform::RecordedRequest> made(const std::string& part) const;
  // Completes the open request found by `suffix`; fails the test when there is none.
  void reply(const std::string& suffix, int status, const nlohmann::json& body);
  void replyText(const std::string& suffix, int status, const std::string& body);
  void failRequest(const std::string& suffix);

  // Signs in as a player with `record` fields over a default record (skips the sign-in screen's
  // network: sets the session state as a finished sign-in leaves it) and goes to `scene`.
  void signedIn(const nlohmann::json& record = nlohmann::json::object());

 private:
  platform::HeadlessApp app_;
  platform::ScriptedNetwork* net_;
  platform::ScriptedPush push_;
  platform::ScriptedFacebook facebook_;
  Settings settings_;
  bool launched_ = false;
};
