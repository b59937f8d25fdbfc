// Start-up on the headless engine: its log lines in order, the session it leaves, the backdrop,
// the badge cleared with a stored token, and the identity kept or made.
#include "startup/startup.h"

#include <gtest/gtest.h>

#include "globals.h"
#include "log.h"
#include "platform/display.h"
#include "platform/push.h"
#include "platform/testing.h"
#include "push/mod_pushbots.h"
#include "services.h"
#include "storage/storage.h"

namespace {

// There is no pushBase here, so the push address follows the server root; the badge request below
// relies on that.
const char* const kTable = R"({"serverRoot":"https://127.0.0.1:8443/","apiUser":"u",
  "apiPassword":"p","fbAppId":"fb-1","pushAppId":"app-1","adUnitIos":"ad-ios",
  "adUnitOther":"ad-other","website":"https://site.example/"})";

// A fresh engine with a stand-in sign-in screen, wired into the app's services.
struct Launch {
  // Globals and the push state outlive a single test, so each launch resets them. The empty scene
  // gives start-up a sign-in screen to go to without building the real one.
  Launch() : app(options()) {
    wireServices(app.engine(), nullptr, [this](int n) { push.setBadgeNumber(n); });
    resetGlobals();
    mod_pushbots = Pushbots{};
    app.engine().scenes().add("scene_fblogin", [] { return std::make_unique<platform::Scene>(); });
  }
  // Runs before the members are destroyed, so the shared services drop the engine and the badge
  // callback, which captures this object, while both still exist.
  ~Launch() { services = Services{}; }

  static platform::HeadlessOptions options() {
    platform::HeadlessOptions o;
    o.resourceDir = QUILLORA_ASSET_DIR;
    return o;
  }

  // Runs start-up and returns what it wrote on the console.
  std::string run() {
    ::testing::internal::CaptureStdout();
    // The arguments are keyed by position, which the log prints in front of each: "1: --headless".
    startUp(app.engine(), makeSettings(kTable, "", {}), push, {{"1", "--headless"}});
    return ::testing::internal::GetCapturedStdout();
  }

  platform::HeadlessApp app;
  platform::ScriptedPush push;
};

// The launch arguments and the device token are a trace for --verbose: a player's console starts
// with the game's own line (main's) and carries errors only.
TEST(StartUp, PrintsNothingWithoutVerbose) {
  Launch launch;
  writeDeviceToken("tok-1");
  EXPECT_EQ(launch.run(), "");
}

TEST(StartUp, LaunchesOnTheSignInScreenWithTheSessionDefaults) {
  struct Case {
    const char* platformName;
    std::optional<std::string> storedToken;
    std::optional<std::string> savedata;
    int platform;
    const char* adappID;
    const char* log;
  } cases[] = {
      {"desktop", std::nullopt, std::nullopt, 1, "ad-other",
       "### --- Launch Arguments ---\n### 1: --headless\n"},
      {"ios", "tok-1", R"({"installid":"ID-1","fbid":"1001","player_id":"7"})", 0, "ad-ios",
       "READNG DEVICE TOKENtok-1\n### --- Launch Arguments ---\n### 1: --headless\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.platformName);
    Launch launch;
    auto& app = launch.app;
    services.platformName = c.platformName;
    if (c.storedToken) writeDeviceToken(*c.storedToken);
    if (c.savedata) writeSaveData(nlohmann::json::parse(*c.savedata));

    verboseLog = true;
    EXPECT_EQ(launch.run(), c.log);
    verboseLog = false;

    EXPECT_EQ(app.currentScene(), "scene_fblogin");
    EXPECT_TRUE(launch.push.started());
    EXPECT_EQ(globals.platform, c.platform);
    EXPECT_EQ(globals.deviceToken, c.storedToken.value_or(""));
    EXPECT_EQ(globals.adprovider, "admob");
    EXPECT_EQ(globals.adappID, c.adappID);
    EXPECT_FALSE(globals.insession);
    EXPECT_EQ(globals.extrapaint, 0);
    EXPECT_EQ(globals.showingshop, 0);
    EXPECT_EQ(globals.feedfb, 1);
    EXPECT_EQ(globals.paintcolors, basicColors());
    EXPECT_EQ(globals.contentchanged, 0);
    EXPECT_EQ(globals.contentset, 0);
    EXPECT_TRUE(globals.gotceleblist.empty());
    EXPECT_TRUE(globals.localceleblist.empty());
    EXPECT_EQ(globals.brushes.size(), 4u);
    EXPECT_EQ(globals.bombcount, 0);
    EXPECT_EQ(globals.soundTable.size(), 4u);
    EXPECT_EQ(globals.font.regular, "Montserrat-Regular");
    EXPECT_EQ(*globals.authheads,
              (platform::Headers{{"Authorization", "Basic dTpw"},
                                 {"Content-Type", "application/x-www-form-urlencoded"}}));
    EXPECT_EQ(globals.params.headers, globals.authheads);
    EXPECT_FALSE(globals.params.body);
    EXPECT_EQ(globals.baseurl, "https://127.0.0.1:8443/api/v1/");
    EXPECT_EQ(globals.FB_App_ID, "fb-1");
    EXPECT_EQ(globals.website, "https://site.example/");
    EXPECT_EQ(globals.player_id, "");

    // The badge is cleared with a stored token, and only then.
    const auto open = app.network().open();
    ASSERT_EQ(open.size(), c.storedToken ? 1u : 0u);
    if (c.storedToken) {
      EXPECT_EQ(open[0].url, "https://127.0.0.1:8443/push/badge");
      EXPECT_EQ(nlohmann::json::parse(*open[0].body)["token"], *c.storedToken);
      EXPECT_EQ(open[0].headers.at("x-pushbots-appid"), "app-1");
    }

    if (c.savedata) {
      EXPECT_EQ(globals.installid, "ID-1");
      EXPECT_EQ(globals.fbid, "1001");
      EXPECT_EQ(*readSaveData(), nlohmann::json::parse(*c.savedata));
    } else {
      EXPECT_EQ(globals.installid.size(), 36u);
      EXPECT_EQ(globals.fbid, "");
      EXPECT_EQ(*readSaveData(), (nlohmann::json{{"installid", globals.installid}, {"fbid", ""}}));
    }
  }
}

// The backdrop has to be the stage root's first child, since later children are drawn over earlier
// ones. Anything inserted ahead of it would end up hidden behind black.
TEST(StartUp, TheBlackBackdropLiesBeneathEveryScreenAndCoversTheBands) {
  Launch launch;
  launch.run();
  const auto& children = launch.app.engine().stage().root().children();
  ASSERT_FALSE(children.empty());
  // The cast gives null if the first child is some other kind of object, and the assertion stops
  // the test before it is used.
  auto* backdrop = dynamic_cast<platform::RectShape*>(children.front().get());
  ASSERT_TRUE(backdrop);
  EXPECT_EQ(backdrop->fillColor(), platform::Color::black());
  // The points lie in pairs around (160, 240): 760 to the left and right, 740 above and below. A
  // backdrop that merely filled the content area would miss them and leave the bands uncovered.
  const platform::Rect area = backdrop->contentBounds();
  // Bands of a wide window and of a tall one, beyond every edge of the content area.
  for (platform::Point p : {platform::Point{-600, 240}, platform::Point{920, 240},
                            platform::Point{160, -500}, platform::Point{160, 980}})
    EXPECT_TRUE(area.contains(p)) << p.x << "," << p.y;
}

}  // namespace
