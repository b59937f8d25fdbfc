// The main menu: when it fetches its list, what each session row says and opens, thumbnails, the
// refresh, and release suppression after the shop.
#include <fstream>

#include "api/picture_queue.h"
#include "menu_fixture.h"
#include "picture_bytes.h"
#include "scenes/shop_parent.h"
#include "storage/storage.h"

using namespace menutest;
using Rows = std::vector<std::string>;
// Drives the menu through a fresh MenuGame per test or table case, answering its requests by hand
// and moving the clock, then compares row texts, fetch counts and shared globals. Showing the menu
// sends a connection check, and a fetch for that showing waits until the check has passed, so
// passCheck comes before a reply to it. The thirty-second refresh and a notification on the
// showing menu fetch without that step. Control between showings runs through
// globals.contentchanged, where 1 makes the next showing fetch and a readable reply sets 0, and
// globals.menucontent, which holds the last good list.
const char* const kListFailed = "Your games could not be loaded. Trying again shortly.";

// Pins the order on a cold start: the loading row and a header-free check with a three-second
// limit come first, the fetch follows the passed check, and the New Game button waits for the
// reply.
TEST(Menu, FirstShowingLoadsThenListsTheReply) {
  MenuGame m;
  EXPECT_EQ(m.rows(), Rows{"Loading..."});
  EXPECT_FALSE(m.newGameShows());
  auto check = m.game.open("checkconnection");
  ASSERT_TRUE(check);
  EXPECT_TRUE(check->headers.empty());
  EXPECT_EQ(check->timeoutSeconds, 3);
  EXPECT_EQ(m.fetches(), 0u);  // only once the check has passed

  m.passCheck();
  // The arguments are session id, status and the player's seat; status 1 in seat 1 is the player's
  // turn to draw, hence "make Bea famous".
  m.replySessions({session("21", "1", 1)});
  EXPECT_EQ(m.rows(), Rows{"make Bea famous"});
  EXPECT_TRUE(m.newGameShows());
  EXPECT_EQ(globals.contentset, 1);
  EXPECT_EQ(globals.contentchanged, 0);
}

TEST(Menu, ShowingAgainWithinAMinuteRebuildsWithoutARequest) {
  MenuGame m;
  m.listed({session("21", "3", 1)});
  m.game.advance(20000);
  m.leaveAndReturn();
  EXPECT_EQ(m.rows(), (Rows{"Their Turn", "I am waiting for Bea to guess"}));
  m.passCheck();
  EXPECT_EQ(m.fetches(), 1u);
  EXPECT_EQ(m.rows(), (Rows{"Their Turn", "I am waiting for Bea to guess"}));
}

TEST(Menu, ShowingAfterAMinuteFetchesWithoutALoadingRow) {
  MenuGame m;
  m.listed({session("21", "3", 1)});
  m.game.advance(61000);  // two refreshes on the way
  m.replySessions({session("21", "3", 1)});
  m.replySessions({session("21", "3", 1)});
  m.leaveAndReturn();
  EXPECT_EQ(m.rows(), (Rows{"Their Turn", "I am waiting for Bea to guess"}));
  m.passCheck();
  EXPECT_EQ(m.fetches(), 4u);
  m.replySessions({session("21", "4", 1)});
  EXPECT_EQ(m.rows(), Rows{"Guess who Bea's turned you into"});
}

TEST(Menu, ChangedContentShowsLoadingBelowTheRowsAndFetches) {
  MenuGame m;
  m.listed({session("21", "1", 1)});
  globals.contentchanged = 1;  // as a push notification leaves it
  // The known rows are rebuilt at once and "Loading..." is added after them, so the player can go
  // on using the old list while the new one is on its way.
  m.leaveAndReturn();
  EXPECT_EQ(m.rows(), (Rows{"make Bea famous", "Loading..."}));
  m.passCheck();
  EXPECT_EQ(m.fetches(), 2u);
}

// A notification while the player looks at the menu brings the new turn at once; on any other
// screen it only marks the list, which the next showing of the menu fetches.
TEST(Menu, ANotificationOnTheShowingMenuFetchesTheListAtOnce) {
  MenuGame m;
  m.listed({session("21", "3", 1)});
  m.game.push().fireNotification("Bea has made you famous! Guess who you are");
  EXPECT_EQ(m.fetches(), 2u);
  EXPECT_EQ(m.rows(),
            (Rows{"Their Turn", "I am waiting for Bea to guess"}));  // no "Loading..." meanwhile
  m.replySessions({session("21", "3", 1), session("22", "4", 1)});
  EXPECT_EQ(m.rows(), (Rows{"Guess who Bea's turned you into", "Their Turn",
                            "I am waiting for Bea to guess"}));
  EXPECT_EQ(globals.contentchanged, 0);

  m.game.goTo("scene_other");
  m.game.push().fireNotification("It's your turn against Bea");
  EXPECT_EQ(m.fetches(), 2u);
  EXPECT_EQ(globals.contentchanged, 1);
  m.game.goTo("scene_menu");
  m.passCheck();
  EXPECT_EQ(m.fetches(), 3u);
}

// An overlay does not replace the scene under it, so a notification over the shop counts as one on
// the showing menu. The 500 ms wait is far short of the 30-second refresh, which leaves the
// notification as the source of the second fetch.
TEST(Menu, ANotificationOverTheShopFetchesBeneathIt) {
  MenuGame m;
  m.game.engine().scenes().add("scene_store", [] { return std::make_unique<Blank>(); });
  m.listed({session("21", "3", 1)});
  m.game.engine().scenes().showOverlay("scene_store");
  m.game.advance(500);
  m.game.push().fireNotification("Bea has made you famous! Guess who you are");
  EXPECT_EQ(m.fetches(), 2u);
}

TEST(Menu, RepliesThatListNoSession) {
  // The session is built with the player in seat 1; overwriting player1_id with another id leaves
  // the player in neither seat.
  json stranger = session("23", "1", 1);
  stranger["player1_id"] = "5";
  struct Case {
    const char* name;
    std::string body;
    Rows rows;
    int contentchanged;
  };
  // Three outcomes are kept apart: an empty list gets the placeholder row, a list whose entries
  // are all left out (challenges of status 0, or games of other players) gets no row at all, and a
  // reply without a list gets the failure text. That last one also sets contentchanged to 1, so
  // the next showing fetches again.
  const Case cases[] = {
      {"empty items", R"({"items": []})", {"No game sessions in play"}, 0},
      {"all challenges",
       json{{"items", {session("21", "0", 2), session("22", "0", 1)}}}.dump(),
       {},
       0},
      {"neither seat", json{{"items", {stranger}}}.dump(), {}, 0},
      {"no items", R"({"error": true})", {kListFailed}, 1},
      {"not JSON", "<html>", {kListFailed}, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    MenuGame m;
    m.passCheck();
    m.game.replyText("gamesessions/fetch/1", 200, c.body);
    EXPECT_EQ(m.rows(), c.rows);
    EXPECT_EQ(globals.contentchanged, c.contentchanged);
    // New Game comes up even after an unreadable reply, so the player can still start a game when
    // the list cannot be loaded.
    EXPECT_TRUE(m.newGameShows());
    EXPECT_TRUE(m.game.made("uploads/").empty());
  }
}

// A failed or unreadable reply never empties the list: the last good one stays.
TEST(Menu, FailedFetchKeepsTheListAndTheNextShowingFetchesAgain) {
  MenuGame m;
  m.listed({session("21", "1", 1)});
  // The refresh falls due at 30 seconds and sends the second fetch, which then fails.
  m.game.advance(30000);
  m.game.failRequest("gamesessions/fetch/1");
  EXPECT_EQ(m.rows(), Rows{"make Bea famous"});
  EXPECT_EQ(globals.contentchanged, 1);
  m.leaveAndReturn();
  EXPECT_EQ(m.rows(), (Rows{"make Bea famous", "Loading..."}));
  m.passCheck();
  EXPECT_EQ(m.fetches(), 3u);
  // This body is not JSON, so it must leave both the rows and menucontent alone; just the
  // "Loading..." row goes.
  m.game.replyText("gamesessions/fetch/1", 500, "<html>Internal Server Error</html>");
  EXPECT_EQ(m.rows(), Rows{"make Bea famous"});
  ASSERT_TRUE(globals.menucontent);
  EXPECT_EQ(globals.menucontent->size(), 1u);
}

// A drawing not sent yet lasts while its session waits for it: the list drops those of sessions
// that moved on (the drawing reached the server though its reply was lost, or the other player
// draws) or are gone; a list that did not come drops nothing.
TEST(Menu, TheListKeepsOnlyTheUnsentDrawingsItsSessionsStillWaitFor) {
  MenuGame m;
  const std::vector<platform::Stroke> drawn = {{platform::Color::white(), 10, {{100, 200}}}};
  for (const char* id : {"21", "22", "23", "24", "25"}) ASSERT_TRUE(writeUnsentDrawing(id, drawn));
  m.passCheck();
  m.game.failRequest("gamesessions/fetch/1");
  for (const char* id : {"21", "22", "23", "24", "25"}) EXPECT_TRUE(readUnsentDrawing(id)) << id;

  m.leaveAndReturn();
  m.passCheck();
  // I draw in 21 (player 1, status 1) and 22 (player 2, status 2); Bea draws in 23; 24 waits for
  // my guess; 25 is not listed.
  m.replySessions(
      {session("21", "1", 1), session("22", "2", 2), session("23", "2", 1), session("24", "4", 1)});
  EXPECT_TRUE(readUnsentDrawing("21"));
  EXPECT_TRUE(readUnsentDrawing("22"));
  for (const char* id : {"23", "24", "25"}) EXPECT_FALSE(readUnsentDrawing(id)) << id;
}

TEST(Menu, RowsSayWhoseMoveItIsAndOpenTheTurn) {
  struct Case {
    std::string status;
    int iam;
    std::string text;
    std::string opens;
  };
  const Case cases[] = {
      {"1", 1, "make Bea famous", "scene_game"},
      {"1", 2, "I am waiting for Bea to draw", "scene_menu"},
      {"2", 1, "I am waiting for Bea to draw", "scene_menu"},
      {"2", 2, "make Bea famous", "scene_game"},
      {"3", 1, "I am waiting for Bea to guess", "scene_menu"},
      {"3", 2, "Guess who Bea's turned you into", "scene_guess"},
      {"4", 1, "Guess who Bea's turned you into", "scene_guess"},
      {"4", 2, "I am waiting for Bea to guess", "scene_menu"},
      {"9", 1, "A game with Bea", "scene_menu"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.status + " seat " + std::to_string(c.iam));
    MenuGame m;
    m.listed({session("21", c.status, c.iam, player("7", "Bea", "uploads/7/me.jpg"), "4")});
    // A row that opens nothing is the opponent's turn, under its own heading.
    EXPECT_EQ(m.rows(), c.opens == "scene_menu" ? (Rows{"Their Turn", c.text}) : Rows{c.text});
    ASSERT_TRUE(m.game.tap(c.text));
    EXPECT_EQ(m.game.currentScene(), c.opens);
    EXPECT_EQ(globals.insession, "21");
    EXPECT_EQ(globals.iam, c.iam);
    EXPECT_EQ(globals.playingwith, "Bea");
    EXPECT_EQ(globals.chosentopic, "4");
    EXPECT_EQ(globals.opponentpic, "uploads/7/me.jpg");
    EXPECT_EQ(globals.opponentid, "7");
  }
}

// The player's moves first, under "Your Turn"; the opponents' below, under their own heading,
// which opens nothing.
TEST(Menu, RowsOfTheOpponentsTurnsStandUnderTheirOwnHeading) {
  MenuGame m;
  m.listed({session("21", "3", 1), session("22", "1", 1, player("8", "Cy")),
            session("23", "2", 1, player("9", "Di"))});
  EXPECT_EQ(m.rows(), (Rows{"make Cy famous", "Their Turn", "I am waiting for Bea to guess",
                            "I am waiting for Di to draw"}));
  EXPECT_TRUE(m.game.shows("Your Turn"));
  const auto heading = m.game.app().ui().find("Their Turn")->contentBounds();
  EXPECT_NEAR(heading.center().x, platform::kContentWidth / 2, 1);
  EXPECT_TRUE(m.list()->rowView(1).children().size() == 1);  // no picture, no line
  globals.insession = "22";
  ASSERT_TRUE(m.game.tap("Their Turn"));
  EXPECT_EQ(m.game.currentScene(), "scene_menu");
  EXPECT_EQ(globals.insession, "22");
}

// Two games with Bea would read alike: their rows say which topic each is. A game with anyone
// else, and a challenge Bea has not accepted, keep the one line.
TEST(Menu, RowsOfSeveralGamesWithOneOpponentNameTheirTopics) {
  MenuGame m;
  const json bea = player("7", "Bea"), cy = player("8", "Cy");
  m.listed({session("21", "1", 1, bea, "4", "Film stars"),
            session("22", "3", 2, bea, "5", "Musicians"), session("23", "1", 1, cy, "4"),
            session("24", "0", 2, cy, "6", "Painters")});
  EXPECT_EQ(m.rows(),
            (Rows{"make Bea famous", "Guess who Bea's turned you into", "make Cy famous"}));
  auto shownIn = [&](std::size_t row) {
    std::vector<std::string> texts;
    for (const auto& child : m.list()->rowView(row).children())
      if (auto* text = dynamic_cast<platform::Text*>(child.get())) texts.push_back(text->text());
    return texts;
  };
  EXPECT_EQ(shownIn(0), (Rows{"make Bea famous", "Film stars"}));
  EXPECT_EQ(shownIn(1), (Rows{"Guess who Bea's turned you into", "Musicians"}));
  EXPECT_EQ(shownIn(2), (Rows{"make Cy famous"}));
  // The topic goes under the row's own text and above the next row's.
  auto bounds = [&](const char* text) { return m.game.app().ui().find(text)->contentBounds(); };
  ASSERT_TRUE(m.game.shows("Film stars") && m.game.shows("Guess who Bea's turned you into"));
  EXPECT_LE(bounds("make Bea famous").y + bounds("make Bea famous").height, bounds("Film stars").y);
  EXPECT_LE(bounds("Film stars").y + bounds("Film stars").height,
            bounds("Guess who Bea's turned you into").y);
}

TEST(Menu, PlaceholderRowClearsTheSessionKeysAndStays) {
  MenuGame m;
  m.listed({});
  // Set by hand, as if an earlier row had been tapped, so that the tap has something to clear.
  globals.insession = "21";
  globals.iam = 1;
  ASSERT_TRUE(m.game.tap("No game sessions in play"));
  EXPECT_EQ(m.game.currentScene(), "scene_menu");
  EXPECT_FALSE(globals.insession);
  EXPECT_FALSE(globals.iam);
}

namespace {

// Puts a file under a thumbnail's cache name. Its content is no picture, so a hit in the test
// rests on the name being there; it has to be written before the rows are built.
void writeTemporary(const std::string& name) {
  std::ofstream(services.files->dir(platform::Folder::Temporary) / name) << "jpeg";
}

}  // namespace

// Three rows take three paths: opponent 7 has a cached file and causes no request, 8 has a picture
// but no file, and 9 has no picture of its own and falls back to the placeholder.
TEST(Menu, CachedThumbnailsAreShownAndMissingOnesDownloaded) {
  MenuGame m;
  writeTemporary("opponent_7.jpg");
  m.listed({session("21", "1", 1, player("7", "Bea", "uploads/7/me.jpg")),
            session("22", "1", 1, player("8", "Cy", "uploads/8/me.jpg")),
            session("23", "1", 1, player("9", "Di"))});
  EXPECT_TRUE(m.game.made("uploads/7").empty());
  // The thumbnail address is the picture's with "thumbs/" put before the file name:
  // uploads/8/me.jpg becomes uploads/8/thumbs/me.jpg.
  auto cy = m.game.open("uploads/8/thumbs/me.jpg");
  ASSERT_TRUE(cy);
  EXPECT_TRUE(cy->isDownload);
  EXPECT_EQ(cy->fileName, "opponent_8.jpg");
  EXPECT_EQ(cy->headers.at("Authorization"), globals.authheads->at("Authorization"));
  EXPECT_TRUE(m.game.open("uploads/test/nophoto.jpg"));  // the placeholder at full size

  EXPECT_TRUE(m.hasThumbnail(0));
  EXPECT_FALSE(m.hasThumbnail(1));
  m.game.network().complete(cy->id, 200,
                            quillora::testing::jpegBytes(8, 8));  // in time for the second look
  // One second after the build the menu looks again for files that were missing, and the finished
  // download is now found.
  m.game.advance(1000);
  EXPECT_TRUE(m.hasThumbnail(1));
  m.game.failRequest("uploads/test/nophoto.jpg");  // failed: the row stays without
  EXPECT_FALSE(m.hasThumbnail(2));
}

// Two hundred games (what the server lists at most) with as many opponents: the rows in view
// are drawn, and their thumbnails come a few at a time; a list fetched again while they are on
// their way asks for none twice.
TEST(Menu, ManyGamesDrawWhatShowsAndFetchAFewThumbnailsAtATime) {
  MenuGame m;
  std::vector<json> sessions;
  for (int i = 0; i < 200; ++i) {
    const std::string id = std::to_string(100 + i);
    sessions.push_back(session(id, "1", 1, player(id, "P" + id, "uploads/" + id + "/me.jpg")));
  }
  m.listed(sessions);
  ASSERT_EQ(m.rows().size(), 200u);
  std::size_t drawn = 0;
  for (std::size_t i = 0; i < m.list()->rowCount(); ++i) drawn += m.list()->rowShown(i);
  EXPECT_LT(drawn, 20u);
  auto thumbnails = [&m] { return m.game.network().open().size(); };
  EXPECT_EQ(thumbnails(), api::kPicturesAtOnce);
  m.game.advance(30000);  // the refresh lists them again
  m.replySessions(sessions);
  EXPECT_EQ(thumbnails(), api::kPicturesAtOnce);
  EXPECT_EQ(m.game.made("/thumbs/me.jpg").size(), api::kPicturesAtOnce);
  m.game.failRequest("uploads/100/thumbs/me.jpg");
  EXPECT_EQ(m.game.made("/thumbs/me.jpg").size(), api::kPicturesAtOnce + 1);
}

// A thumbnail that arrives after the row's one later look shows the moment it is on disk, not at
// the next build of the list.
TEST(Menu, AThumbnailShowsTheMomentItArrivesAlsoAfterTheLaterLook) {
  MenuGame m;
  m.listed({session("22", "1", 1, player("8", "Cy", "uploads/8/me.jpg"))});
  m.game.advance(1000);
  EXPECT_FALSE(m.hasThumbnail(0));
  m.game.replyText("uploads/8/thumbs/me.jpg", 200, quillora::testing::jpegBytes(8, 8));
  EXPECT_TRUE(m.hasThumbnail(0));
  m.leaveAndReturn();
  m.passCheck();
  EXPECT_TRUE(m.hasThumbnail(0));
  EXPECT_EQ(m.game.made("uploads/8/thumbs").size(), 1u);  // cached from then on
}

// The refresh every 30 seconds mostly brings the list as it was: only the rows whose session
// changed are drawn again.
TEST(Menu, RefreshRedrawsOnlyTheRowsThatChanged) {
  MenuGame m;
  const json cy = player("8", "Cy", "uploads/8/me.jpg"), di = player("9", "Di", "uploads/9/me.jpg");
  m.listed({session("22", "1", 1, cy), session("23", "1", 1, di)});
  for (const char* thumb : {"uploads/8/thumbs/me.jpg", "uploads/9/thumbs/me.jpg"})
    m.game.replyText(thumb, 200, quillora::testing::jpegBytes(8, 8));
  m.game.advance(1000);  // in time for the second look
  ASSERT_TRUE(m.hasThumbnail(0) && m.hasThumbnail(1));
  const auto first = m.list()->rowView(0).children().front();  // held: no address is reused
  const auto second = m.list()->rowView(1).children().front();
  m.game.advance(29000);
  m.replySessions({session("22", "1", 1, cy), session("23", "4", 1, di)});
  EXPECT_EQ(m.rows(), (Rows{"make Cy famous", "Guess who Di's turned you into"}));
  EXPECT_EQ(m.list()->rowView(0).children().front(), first);
  EXPECT_NE(m.list()->rowView(1).children().front(), second);
  EXPECT_TRUE(m.hasThumbnail(1));
}

TEST(Menu, FailedCheckShowsTheAlertAndRequestsNothingMore) {
  MenuGame m;
  m.game.failRequest("checkconnection");
  auto alerts = m.game.app().alerts();
  ASSERT_EQ(alerts.size(), 1u);
  // The server of these tests is on this machine: the player is told of it, not of their
  // internet connection.
  EXPECT_EQ(alerts[0].title, "The game server cannot be reached");
  EXPECT_EQ(alerts[0].message,
            "Quillora tried https://127.0.0.1:8443/api/v1/. Start the server again with "
            "scripts/play, or check --server.");
  EXPECT_EQ(alerts[0].buttons, std::vector<std::string>{"OK"});
  EXPECT_TRUE(m.game.made("gamesessions").empty());
  EXPECT_TRUE(m.game.made("inventories").empty());
  EXPECT_EQ(m.rows(), Rows{"Loading..."});
  EXPECT_FALSE(m.newGameShows());
  ASSERT_TRUE(m.game.app().answerAlert(1));
  EXPECT_TRUE(m.game.app().alerts().empty());

  m.game.advance(30000);  // the refresh still fills the list
  m.replySessions({session("21", "1", 1)});
  EXPECT_EQ(m.rows(), Rows{"make Bea famous"});
  EXPECT_TRUE(m.newGameShows());
}

// A list marked stale while the server was away: its "Loading..." row goes as soon as the list
// comes back, whichever asks for it first (the refresh, a notification, the next showing).
TEST(Menu, TheLoadingRowGoesOnceTheListIsBackAfterTheServerWasAway) {
  enum class Way { Refresh, Notification, Showing };
  for (Way way : {Way::Refresh, Way::Notification, Way::Showing}) {
    SCOPED_TRACE(static_cast<int>(way));
    MenuGame m;
    m.listed({session("21", "1", 1)});
    globals.contentchanged = 1;
    m.leaveAndReturn();
    m.game.failRequest("checkconnection");
    ASSERT_TRUE(m.game.app().answerAlert(1));
    EXPECT_EQ(m.rows(), (Rows{"make Bea famous", "Loading..."}));
    m.leaveAndReturn();  // still away: one "Loading..." row, not one more each showing
    m.game.failRequest("checkconnection");
    ASSERT_TRUE(m.game.app().answerAlert(1));
    EXPECT_EQ(m.rows(), (Rows{"make Bea famous", "Loading..."}));
    switch (way) {
      case Way::Refresh:
        m.game.advance(30000);
        break;
      case Way::Notification:
        m.game.push().fireNotification("Bea has made you famous! Guess who you are");
        break;
      case Way::Showing:
        m.leaveAndReturn();
        m.passCheck();
        break;
    }
    m.replySessions({session("21", "3", 2)});
    EXPECT_EQ(m.rows(), Rows{"Guess who Bea's turned you into"});
  }
}

TEST(Menu, RefreshRunsEveryThirtySecondsWhateverShowsWithOneTimer) {
  MenuGame m;
  m.listed({session("21", "1", 1)});
  m.game.advance(30000);
  EXPECT_EQ(m.fetches(), 2u);
  m.replySessions({session("21", "1", 1)});

  m.game.goTo("scene_other");
  m.game.advance(30000);
  EXPECT_EQ(m.fetches(), 3u);
  m.replySessions({session("21", "3", 1)});
  ASSERT_TRUE(globals.menucontent);
  EXPECT_EQ((*globals.menucontent)[0].status, "3");

  m.game.goTo("scene_menu");
  m.passCheck();
  EXPECT_EQ(m.rows(), (Rows{"Their Turn", "I am waiting for Bea to guess"}));
  m.game.advance(30000);
  EXPECT_EQ(m.fetches(), 4u);
}

namespace {

// Stands in for the coin shop: tells the screen beneath that it closed.
class ClosingShop : public platform::Scene {
  // Acts in the Will phase alone, so the screen beneath is told once per closing and not again in
  // a later phase. The cast gives null for a parent that is no ShopParent, and then nothing is
  // told.
  void hide(platform::Phase phase) override {
    if (phase != platform::Phase::Will) return;
    if (auto* beneath = dynamic_cast<ShopParent*>(parent())) beneath->restoreDisplay();
  }
};

}  // namespace

TEST(Menu, AfterTheShopClosedOnlyQuickTapsOpenRows) {
  struct Case {
    bool shopClosed;
    platform::TimeMs heldMs;  // 0: a quick tap
    std::string opens;
  };
  // Just the pairing of a closed shop and a 400 ms hold is ignored. The two rows without the shop
  // show that a long press normally opens the game, and the third that a quick tap is never held
  // back.
  const Case cases[] = {{false, 0, "scene_game"},
                        {false, 400, "scene_game"},
                        {true, 0, "scene_game"},
                        {true, 400, "scene_menu"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.shopClosed) + " held " + std::to_string(c.heldMs));
    MenuGame m;
    m.game.engine().scenes().add("scene_store", [] { return std::make_unique<ClosingShop>(); });
    m.listed({session("21", "1", 1)});
    if (c.shopClosed) {
      ASSERT_TRUE(m.game.tap("SHOP"));
      m.game.advance(500);
      ASSERT_TRUE(m.game.engine().scenes().overlayOpen());
      // Hiding the overlay runs ClosingShop::hide, which calls restoreDisplay on the menu; without
      // that call the suppression would not start.
      m.game.engine().scenes().hideOverlay();
      m.game.advance(500);
    }
    if (c.heldMs)
      m.game.app().pressAndRelease("make Bea famous", c.heldMs);
    else
      m.game.tap("make Bea famous");
    EXPECT_EQ(m.game.currentScene(), c.opens);
  }
}

TEST(Menu, ButtonsMoveOnWithTheirSounds) {
  struct Case {
    const char* name;
    double x, y;  // the settings and share buttons carry no text
    std::string opens;
  };
  // Zero coordinates mean the button is found by its text; the others are tapped by position.
  const Case cases[] = {{"New Game", 0, 0, "scene_topic"},
                        {"settings", 26, 24, "scene_settings"},
                        {"share", 294, 24, "scene_sharemenu"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    MenuGame m;
    m.listed({});
    if (c.x > 0)
      m.game.app().tapAt(c.x, c.y);
    else
      ASSERT_TRUE(m.game.tap(c.name));
    EXPECT_EQ(m.game.currentScene(), c.opens);
    EXPECT_EQ(m.game.soundsPlayed(), std::vector<std::string>{"clickSound"});
  }
}

TEST(Menu, ShopOpensSilentlyAndNotTwice) {
  MenuGame m;
  m.game.engine().scenes().add("scene_store", [] { return std::make_unique<ClosingShop>(); });
  // The flag stands for a shop already on its way: the tap still reaches the button, but no
  // overlay opens until the flag is back at 0. No list is needed, as SHOP works before the check
  // is answered.
  globals.showingshop = 1;
  ASSERT_TRUE(m.game.tap("SHOP"));
  EXPECT_FALSE(m.game.engine().scenes().overlayOpen());
  globals.showingshop = 0;
  ASSERT_TRUE(m.game.tap("SHOP"));
  EXPECT_TRUE(m.game.engine().scenes().overlayOpen());
  EXPECT_TRUE(m.game.soundsPlayed().empty());
}

TEST(Menu, RefreshWithoutAViewKeepsTheReplyForTheRebuiltMenu) {
  MenuGame m;
  m.listed({session("21", "1", 1)});
  globals.coincount = 30;
  m.game.goTo("scene_other");
  m.game.engine().scenes().removeHidden();
  m.game.advance(30000);
  const auto downloads = m.game.made("nophoto.jpg").size();
  m.replySessions({session("21", "3", 1), session("22", "1", 2)});
  EXPECT_EQ(globals.contentchanged, 0);
  EXPECT_EQ(m.game.made("nophoto.jpg").size(), downloads);  // no rows, so no thumbnails

  m.game.goTo("scene_menu");
  EXPECT_FALSE(m.newGameShows());             // built anew
  EXPECT_EQ(m.counter("coincounter"), "30");  // the last figure the game holds
  EXPECT_EQ(m.rows(), Rows{});
  m.passCheck();
  EXPECT_EQ(m.fetches(), 2u);
  EXPECT_EQ(m.rows(),
            (Rows{"Their Turn", "I am waiting for Bea to guess", "I am waiting for Bea to draw"}));
  EXPECT_TRUE(m.newGameShows());
}

TEST(Menu, AlertsReplyAfterTheViewWentShowsNothing) {
  MenuGame m;
  m.checkOnly();
  m.game.goTo("scene_other");
  m.game.engine().scenes().removeHidden();
  // A status 0 session is a challenge. Its reply finds no view, so it must neither sound nor leave
  // an "Accept" for the menu built next.
  m.game.reply("gamesessions/alerts/1", 200, {{"items", json::array({session("31", "0", 2)})}});
  EXPECT_TRUE(m.game.soundsPlayed().empty());
  m.game.goTo("scene_menu");
  EXPECT_FALSE(m.game.shows("Accept"));
}

// The back key closes what lies over the menu first; on the bare menu the desktop player is asked
// before the game ends, and nothing is answered for them on the way.
TEST(Menu, TheBackKeyClosesWhatIsOnTopThenAsksToQuit) {
  const json challenge = session("31", "0", 2, player("7", "Bea"));
  struct Case {
    const char* name;
    std::function<void(MenuGame&)> open;
    std::function<bool(MenuGame&)> showing;
  } cases[] = {
      {"the shop",
       [](MenuGame& m) {
         m.listed({});
         ASSERT_TRUE(m.game.tap("SHOP"));
         m.game.advance(500);
       },
       [](MenuGame& m) { return m.game.engine().scenes().overlayOpen(); }},
      {"an alert", [](MenuGame& m) { m.game.failRequest("checkconnection"); },
       [](MenuGame& m) { return !m.game.app().alerts().empty(); }},
      {"a challenge panel",
       [&](MenuGame& m) {
         m.checkOnly();
         m.game.reply("gamesessions/alerts/1", 200, {{"items", {challenge}}});
       },
       [](MenuGame& m) { return m.game.shows("Bea wants to make you famous"); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    MenuGame m;
    c.open(m);
    ASSERT_TRUE(c.showing(m));
    m.game.app().key("back");
    m.game.advance(300);
    EXPECT_FALSE(c.showing(m));
    EXPECT_TRUE(m.game.app().alerts().empty());
    EXPECT_TRUE(m.game.made("gamesessions/alertaction").empty());
    EXPECT_EQ(m.game.currentScene(), "scene_menu");
    EXPECT_FALSE(m.game.engine().quitting());

    m.game.app().key("back");
    auto alerts = m.game.app().alerts();
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0].title, "Quit Quillora?");
    EXPECT_EQ(alerts[0].buttons, (std::vector<std::string>{"Quit", "Cancel"}));
    EXPECT_FALSE(m.game.engine().quitting());
  }
}

TEST(Menu, TheQuitQuestionsAnswers) {
  struct Case {
    const char* name;
    std::function<void(TestGame&)> answer;
    bool quits;
  } cases[] = {
      {"Quit", [](TestGame& g) { g.app().answerAlert(1); }, true},
      {"Cancel", [](TestGame& g) { g.app().answerAlert(2); }, false},
      {"the back key again", [](TestGame& g) { g.app().key("back"); }, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    MenuGame m;
    m.listed({});
    m.game.app().key("back");
    c.answer(m.game);
    EXPECT_TRUE(m.game.app().alerts().empty());
    EXPECT_EQ(m.game.engine().quitting(), c.quits);
  }
}

TEST(Menu, OnAPhoneTheBareMenuLeavesTheBackKeyToTheSystem) {
  MenuGame m;
  m.listed({});
  services.platformName = "android";
  m.game.app().key("back");
  EXPECT_TRUE(m.game.app().alerts().empty());
  EXPECT_TRUE(m.game.engine().quitting());
}

TEST(Menu, AServerElsewhereThatIsNotReachedHasThePlayerCheckTheirConnection) {
  MenuGame m;
  globals.baseurl = "https://game.example/api/v1/";
  m.game.failRequest("checkconnection");
  auto alerts = m.game.app().alerts();
  ASSERT_EQ(alerts.size(), 1u);
  EXPECT_EQ(alerts[0].title,
            "Please check your internet connection, we seem to be having problems!");
}
