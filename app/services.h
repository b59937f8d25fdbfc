// The platform services the app core and the screens talk to: the one route to the network,
// files, timers, alerts and the rest. wireServices fills them from an engine (the game and every
// test that runs one); every pointer outlives the run.
#pragma once

#include <functional>
#include <string>

#include "platform/ads.h"
#include "platform/alerts.h"
#include "platform/audio.h"
#include "platform/camera.h"
#include "platform/facebook.h"
#include "platform/files.h"
#include "platform/net.h"
#include "platform/system.h"
#include "platform/timers.h"

namespace platform {
class Engine;
}

struct Services {
  platform::Network* network = nullptr;
  const platform::Files* files = nullptr;
  platform::KeyValueStore* store = nullptr;
  platform::Timers* timers = nullptr;
  platform::Random* random = nullptr;
  platform::Alerts* alerts = nullptr;
  platform::Camera* camera = nullptr;
  // App events from the system: files dropped on the window.
  platform::System* system = nullptr;
  // The platform's name as the push service knows it: "ios", "android", or anything else.
  std::string platformName = "desktop";
  platform::AdService* ads = nullptr;
  platform::Audio* audio = nullptr;
  platform::Facebook* facebook = nullptr;
  // The development simulator rather than a device.
  bool simulator = false;
  // Ends the run, as the window's close button does.
  std::function<void()> quit;
  // Sets the number on the app icon's badge.
  std::function<void(int)> setBadgeNumber;
};

extern Services services;

// Points every service at `engine`'s, with the given Facebook plug-in and badge setter.
void wireServices(platform::Engine& engine, platform::Facebook* facebook,
                  std::function<void(int)> setBadgeNumber);
