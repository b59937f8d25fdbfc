// The platform services the app core talks to. main fills them from the engine; tests fill them
// with scripted stand-ins. Every pointer outlives the run.
#pragma once

#include <functional>
#include <string>

#include "platform/ads.h"
#include "platform/audio.h"
#include "platform/facebook.h"
#include "platform/files.h"
#include "platform/net.h"

struct Services {
  platform::Network* network = nullptr;
  const platform::Files* files = nullptr;
  platform::KeyValueStore* store = nullptr;
  // The platform's name as the push service knows it: "ios", "android", or anything else.
  std::string platformName = "desktop";
  platform::AdService* ads = nullptr;
  platform::Audio* audio = nullptr;
  platform::Facebook* facebook = nullptr;
  // The development simulator rather than a device.
  bool simulator = false;
  // Sets the number on the app icon's badge.
  std::function<void(int)> setBadgeNumber;
};

extern Services services;
