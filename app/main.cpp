// The game's entry point: the engine, the desktop stand-ins for push and ads, then start-up.
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>

#include "platform/ads.h"
#include "platform/audio.h"
#include "platform/display.h"
#include "platform/engine.h"
#include "platform/push.h"
#include "services.h"
#include "settings.h"
#include "startup.h"

int main(int argc, char** argv) {
  std::string error;
  auto options = platform::parseOptions(argc, argv, error);
  if (!error.empty()) {
    std::fprintf(stderr, "quillora: %s\n", error.c_str());
    return 2;
  }
  Settings settings;
  try {
    settings = loadSettings(options.rest);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "quillora: %s\n", e.what());
    return 2;
  }
  options.net.extraCaFile = settings.caFile;

  platform::Engine engine(options);

  platform::DesktopPushConfig pushConfig;
  pushConfig.pushBase = settings.pushBase;
  pushConfig.appId = settings.pushAppId;
  pushConfig.after = [&engine](int ms, std::function<void()> fn) {
    engine.timers().after(ms, std::move(fn));
  };
  auto push = platform::makeDesktopPush(engine.network(), engine.store(), pushConfig);

  services.network = &engine.network();
  services.files = &engine.files();
  services.store = &engine.store();
  services.platformName = engine.system().platformName();
  services.ads = &engine.ads();
  services.audio = &engine.audio();
  services.simulator = engine.system().environment() == "simulator";
  services.setBadgeNumber = [&](int number) {
    push->setBadgeNumber(number);
    engine.system().setBadge(number);
  };

  nlohmann::json launchArguments = nlohmann::json::object();
  for (int i = 1; i < argc; ++i) launchArguments[std::to_string(i)] = argv[i];
  startUp(engine, settings, *push, launchArguments);
  return engine.run();
}
