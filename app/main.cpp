// The game's entry point: the engine, the desktop stand-ins for push and ads, then start-up.
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>

#include "platform/ads.h"
#include "platform/audio.h"
#include "platform/display.h"
#include "platform/engine.h"
#include "platform/facebook.h"
#include "platform/push.h"
#include "services.h"
#include "settings.h"
#include "startup.h"

namespace {

// The desktop Facebook plug-in: the Graph stand-in's test users, `--fb-user NAME` to pick one
// without the sheet, or a real token from $QUILLORA_FB_TOKEN.
platform::DesktopFacebookConfig facebookConfig(const Settings& settings,
                                               const std::vector<std::string>& args,
                                               std::string& error) {
  platform::DesktopFacebookConfig config;
  config.graphBase = settings.graphBase;
  // The app token is the id and the secret joined by a bar, so it is set only when both are there.
  if (!settings.fbAppId.empty() && !settings.fbDevAppSecret.empty())
    config.appToken = settings.fbAppId + "|" + settings.fbDevAppSecret;
  // Arguments other than --fb-user are passed over here. When it is given twice, the last name
  // wins.
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (args[i] != "--fb-user") continue;
    if (i + 1 >= args.size())
      error = "--fb-user needs a value";
    else
      config.testUser = args[++i];
  }
  // A variable that is set but empty counts as not set.
  if (const char* token = std::getenv("QUILLORA_FB_TOKEN"); token && *token)
    config.accessToken = token;
  return config;
}

}  // namespace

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
  // Has to be set before the engine is built, since the options are handed to its constructor.
  options.net.extraCaFile = settings.caFile;
  auto fbConfig = facebookConfig(settings, options.rest, error);
  if (!error.empty()) {
    std::fprintf(stderr, "quillora: %s\n", error.c_str());
    return 2;
  }

  // Built only after the options and settings were accepted, so a refused command line exits with
  // 2 before there is an engine. Declared ahead of push and Facebook, it is destroyed after them,
  // which their references to it need.
  platform::Engine engine(options);

  platform::DesktopPushConfig pushConfig;
  pushConfig.pushBase = settings.pushBase;
  pushConfig.appId = settings.pushAppId;
  pushConfig.after = [&engine](int ms, std::function<void()> fn) {
    engine.timers().after(ms, std::move(fn));
  };
  auto push = platform::makeDesktopPush(engine.network(), engine.store(), pushConfig);
  // Facebook shares the push plug-in's timer hook and borrows the engine's files; both are filled
  // in before the plug-in is made from this configuration.
  fbConfig.after = pushConfig.after;
  fbConfig.files = &engine.files();
  auto facebook = platform::makeDesktopFacebook(engine.network(), engine.stage(), fbConfig);

  // The services get a plain pointer while main keeps ownership. The badge callback refers to
  // `push` and `engine`, which live until main returns.
  wireServices(engine, facebook.get(), [&](int number) {
    push->setBadgeNumber(number);
    engine.system().setBadge(number);
  });

  // Arguments are keyed by position as text, without the program name: quillora --sign-out gives
  // {"1":"--sign-out"}.
  nlohmann::json launchArguments = nlohmann::json::object();
  for (int i = 1; i < argc; ++i) launchArguments[std::to_string(i)] = argv[i];
  startUp(engine, settings, *push, launchArguments);
  return engine.run();
}
