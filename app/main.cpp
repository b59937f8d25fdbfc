// The game's entry point: the command line, the profile's lock, the engine, the desktop
// stand-ins for Facebook, push and ads, then start-up.
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>

#include "log.h"
#include "platform/ads.h"
#include "platform/audio.h"
#include "platform/display.h"
#include "platform/engine.h"
#include "platform/facebook.h"
#include "platform/profile_lock.h"
#include "platform/push.h"
#include "services.h"
#include "startup/command_line.h"
#include "startup/settings.h"
#include "startup/startup.h"

namespace {

// A mistake on the command line: said at once, and no window opens.
int usageError(const std::string& error) {
  std::fprintf(stderr, "quillora: %s\n", error.c_str());
  return 2;
}

// The desktop Facebook plug-in: the Graph stand-in's test users, `--fb-user NAME` to pick one
// without the sheet, the profile's kept one, or a real token from $QUILLORA_FB_TOKEN.
platform::DesktopFacebookConfig facebookConfig(const Settings& settings, const GameOptions& game,
                                               platform::Engine& engine) {
  platform::DesktopFacebookConfig config;
  config.graphBase = settings.graphBase;
  if (!settings.fbAppId.empty() && !settings.fbDevAppSecret.empty())
    config.appToken = settings.fbAppId + "|" + settings.fbDevAppSecret;
  config.testUser = game.fbUser;
  if (const char* token = std::getenv("QUILLORA_FB_TOKEN"); token && *token)
    config.accessToken = token;
  config.keep = &engine.store();
  config.signOut = game.signOut;
  // "Alice Archer" plays in "Quillora — Alice".
  config.onSignedIn = [&engine](const std::string& name) {
    engine.system().setPlayerName(name.substr(0, name.find(' ')));
  };
  return config;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  if (wantsHelp(args)) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  std::string error;
  auto options = platform::parseOptions(args, error);
  if (!error.empty()) return usageError(error);
  const GameOptions game = parseGameOptions(options.rest, error);
  if (!error.empty()) return usageError(error);
  Settings settings;
  try {
    settings = loadSettings(options.rest);
  } catch (const std::exception& e) {
    return usageError(e.what());
  }
  if (auto problem = checkSettings(settings); !problem.empty()) return usageError(problem);
  options.net.extraCaFile = settings.caFile;

  // Before any window: a profile open in another game is turned away.
  long holder = 0;
  const auto profileDir = platform::Files::forProfile(options.profile, {})
                              .dir(platform::Folder::Documents)
                              .parent_path();
  const auto lock = platform::ProfileLock::take(profileDir, holder, error);
  if (!lock) {
    if (error.empty()) {
      error = "the profile \"" + options.profile + "\" is already open in another game";
      if (holder > 0) error += " (process " + std::to_string(holder) + ")";
      error += ". Use that window, or play another profile with --profile NAME.";
    }
    std::fprintf(stderr, "quillora: %s\n", error.c_str());
    return 1;
  }

  verboseLog = game.verbose;
  logLine(startLine(QUILLORA_VERSION, settings, options.profile));
  platform::Engine engine(options);

  platform::DesktopPushConfig pushConfig;
  pushConfig.pushBase = settings.pushBase;
  pushConfig.appId = settings.pushAppId;
  pushConfig.after = [&engine](int ms, std::function<void()> fn) {
    engine.timers().after(ms, std::move(fn));
  };
  pushConfig.nowMs = [&engine] { return engine.timers().nowMs(); };
  auto push = platform::makeDesktopPush(engine.network(), engine.store(), pushConfig);
  auto fbConfig = facebookConfig(settings, game, engine);
  fbConfig.after = pushConfig.after;
  fbConfig.files = &engine.files();
  auto facebook = platform::makeDesktopFacebook(engine.network(), engine.stage(), fbConfig);

  wireServices(engine, facebook.get(), [&](int number) {
    push->setBadgeNumber(number);
    engine.system().setBadge(number);
  });

  nlohmann::json launchArguments = nlohmann::json::object();
  for (int i = 1; i < argc; ++i) launchArguments[std::to_string(i)] = argv[i];
  startUp(engine, settings, *push, launchArguments);
  return engine.run();
}
