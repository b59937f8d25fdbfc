// Start-up: fills the session state, wires push notifications and the key handler, restores the
// local identity, and opens the sign-in screen.
#pragma once

#include <nlohmann/json.hpp>

#include "platform/engine.h"
#include "platform/keys.h"
#include "platform/push.h"
#include "platform/scene.h"
#include "startup/settings.h"

// 1 when the latest back-key press came while the main menu was the current screen and the menu
// left the key to the platform (the phone's way out of the app).
extern int pressedmenu;

// Runs once per launch, to completion, before any screen is built; `services` must be filled.
void startUp(platform::Engine& engine, const Settings& settings, platform::PushService& push,
             const nlohmann::json& launchArguments);

// The session defaults that do not depend on the engine, in start-up's order.
void setSessionDefaults(const Settings& settings, const std::string& platformName);

// The back-key rule for one key event on the current screen (null before the first) with the
// overlay open over it, if any. Returns whether the event counts as handled. The back key's "down"
// closes what lies on top first: the newest alert, else the coin shop (through its own handler);
// only with neither does the screen's handler run.
bool handleKey(const platform::KeyEvent& event, const std::string& currentScene,
               platform::Scene* current, platform::Scene* overlay = nullptr);
