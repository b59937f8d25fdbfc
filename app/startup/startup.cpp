#include "startup/startup.h"

#include <cstdio>

#include "globals.h"
#include "log.h"
#include "platform/display.h"
#include "push/mod_pushbots.h"
#include "quillora/wire.h"
#include "scenes/scene_names.h"
#include "services.h"
#include "startup/terms_guard.h"
#include "storage/storage.h"

int pressedmenu = 0;

void setSessionDefaults(const Settings& settings, const std::string& platformName) {
  const bool ios = platformName == "ios";
  globals.adprovider = "admob";
  globals.adappID = ios ? settings.adUnitIos : settings.adUnitOther;
  globals.insession.reset();
  globals.extrapaint = 0;
  globals.showingshop = 0;
  globals.feedfb = 1;
  globals.paintcolors = basicColors();
  globals.contentchanged = 0;
  globals.contentset = 0;
  globals.gotceleblist.clear();
  globals.localceleblist.clear();
  globals.brushes = standardBrushes();
  globals.bombcount = 0;
}

namespace {

constexpr double kBackdropMargin = 4000;

void setRequestDefaults(const Settings& settings) {
  *globals.authheads = {
      {"Authorization", basicAuthorization(settings.apiUser, settings.apiPassword)},
      {"Content-Type", "application/x-www-form-urlencoded"}};
  globals.params = RequestOptions{globals.authheads, std::nullopt};
  globals.baseurl = settings.serverRoot + quillora::wire::kApiPath;
  globals.FB_App_ID = settings.fbAppId;
  globals.website = settings.website;
  globals.player_id = "";
}

void onPushEvent(const platform::PushEvent& event) {
  if (event.type == "remoteRegistration")
    onRemoteRegistration(event.token, event.record());
  else
    onNotification(event.record());
}

}  // namespace

void startUp(platform::Engine& engine, const Settings& settings, platform::PushService& push,
             const nlohmann::json& launchArguments) {
  std::setvbuf(stdout, nullptr, _IONBF, 0);
  const std::string& platformName = services.platformName;
  globals.platform = platformName == "ios" ? 0 : 1;
  engine.system().setStatusBarHidden(true);

  mod_pushbots.init(settings.pushAppId);
  mod_pushbots.endpoint = settings.pushBase;
  mod_pushbots.showStatus = true;

  globals.deviceToken = "";
  const auto token = readDeviceToken();
  if (token) {
    traceLine("READNG DEVICE TOKEN" + *token);
    globals.deviceToken = *token;
  }
  setCurrentDeviceToken(token);

  push.setListener(onPushEvent);
  engine.system().onResume(onResume);

  traceLine("### --- Launch Arguments ---");
  Globals::printTable(launchArguments);

  if (token) mod_pushbots.clearBadgeCount(*token);

  // Beneath every screen for the whole run, so no screen ever shows through to nothing. Far wider
  // than the content area: the letterbox bands around it are covered too.
  auto black = platform::RectShape::create(-kBackdropMargin, -kBackdropMargin,
                                           platform::kContentWidth + 2 * kBackdropMargin,
                                           platform::kContentHeight + 2 * kBackdropMargin);
  black->setFillColor(platform::Color::black());
  engine.stage().root().insertAt(0, black);

  setSessionDefaults(settings, platformName);
  for (const auto& [key, file] : standardSounds())
    globals.soundTable[key] =
        engine.audio().load(key, engine.files().dir(platform::Folder::Resource) / file);
  globals.font.regular = "Montserrat-Regular";

  pressedmenu = 0;
  auto& scenes = engine.scenes();
  scenes.setGuard(termsGuard);
  engine.setKeyHandler([&scenes](const platform::KeyEvent& event) {
    return handleKey(event, scenes.currentScene(), scenes.current(), scenes.overlay());
  });

  setRequestDefaults(settings);
  restoreLocalIdentity();

  // Registration for remote notifications; the desktop service reports its token at once.
  push.start();
  scenes.gotoScene(scene::fblogin);
}

bool handleKey(const platform::KeyEvent& event, const std::string& currentScene,
               platform::Scene* current, platform::Scene* overlay) {
  if (event.name == "back" && event.phase == "down") {
    // A player pressing back means "not this": an alert or the shop goes, and the screen beneath
    // stays. Leaving the app from under an open shop lost the player their place.
    pressedmenu = 0;
    if (services.alerts && !services.alerts->showing().empty()) {
      services.alerts->cancel(services.alerts->showing().back().id);
      return true;
    }
    if (globals.showingshop == 1) {
      if (overlay) overlay->backPressed();
      return true;
    }
    // The menu sets it back to 0 when it used the key itself.
    pressedmenu = currentScene == scene::menu ? 1 : 0;
    // Reported as not handled: the platform's default acts on the key's release, decided below,
    // so only the menu lets the app go.
    if (current && current->backPressed()) return false;
  }
  return pressedmenu == 0;
}
