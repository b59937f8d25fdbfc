// A bad server on every screen: each request each screen makes, crossed with each fault a server
// can hand it. Whatever the fault, the game neither crashes nor waits for ever, shows what the
// screen shows for a failed request, keeps what the device holds (the saved identity, the push
// token), and works again at the next try once the server behaves.
//
// One row per screen and request: where the player is, what is asked, what the player sees after
// a fault, and the next try that must work.
#include <fstream>
#include <string>
#include <vector>

#include "bad_servers.h"
#include "platform/canvas.h"
#include "play/clip.h"

namespace badserver {
namespace {

using Check = std::function<void(World&)>;
using FaultCheck = std::function<void(World&, const Fault&)>;

// The tests use a row in a fixed order: arrive leaves the request unanswered, the fault is put on
// the request at path using good() as the undamaged reply, failed looks at the screen, and
// recovers makes the next try. The device data is compared between failed and recovers, so failed
// must not do anything that changes it, while recovers may. Rows are filled by position, so the
// order of these fields is the order of the table.
struct Stage {
  // Goes into the gtest parameter name, so it may hold only letters, digits and underscores, and
  // two rows must not share one.
  const char* name;  // screen_request
  Kind kind;
  const char* path;                   // the request's address ends in this
  const char* expected;               // what the player sees after a fault
  Check arrive;                       // walks to the screen until the request is out
  // Called inside the running test rather than when the table is built. It returns text, so the
  // faults can damage the body before it is sent.
  std::function<std::string()> good;  // what a good server answers
  // Given the fault as well, because some screens answer differently to no reply, to a server
  // error and to a reply that is damaged but has a good status.
  FaultCheck failed;                  // what the screen shows now
  Check recovers;                     // the next try, answered well, works
};

// --- Replies of a good server
std::string ok(const json& items) {
  // The usual envelope of the game server. It gives text, as Stage::good needs, so the helpers
  // that answer a request through reply parse it back to JSON first.
  return json{{"error", false}, {"items", items}}.dump();
}
// A complete player, with terms agreed and a picture set, so that a sign-in with it goes on to the
// menu once the friends arrive. Rows that need a further request change one field of it: the token
// for the token update, the image for the profile picture.
json record() {
  return {{"id", "1"},
          {"fbid", "1001"},
          {"termsagreed", 1},
          {"image", "u/1/me.jpg"},
          {"installid", "install-1"},
          {"blobid", "blob-1"},
          {"devicetoken", "device-1"},
          {"platform", 1}};
}
// The topics come as a list within a list: [[{"id": "4", "name": "Movie stars"}]]. json::array is
// spelled out because the JSON library turns a braced list of pairs that begin with a text into an
// object, and would not keep the lists by itself.
const json kTopics = json::array({json::array({{{"id", "4"}, {"name", "Movie stars"}}})});
// The id and name agree with the second player in madeSession(), so the search and the creation
// that follows it tell of the same person.
json opponent() {
  return {{"id", "9"}, {"name", "Cy"}, {"image", "uploads/test/nophoto.jpg"}, {"opentorandom", 1}};
}
// The reply to a creation. The second player is overwritten in both places that name them, the
// record and the separate id, so that the notice can say the game was started with Cy.
std::string madeSession() {
  json made = session("50", "1", 1);
  made["player2"] = person("9", "Cy");
  made["player2_id"] = "9";
  return ok(made);
}
json challenge() {
  json alert = session("41", "0", 2);
  return alert;
}
// Not built with ok(), because the answer stands beside items at the top level and not inside it.
// The link is the address that the drawing is then fetched from.
json content() {
  return {{"error", false},
          {"items", json::array({{{"id", "81"}, {"link", "uploads/7/drawing.jpg"}}})},
          {"answer", json::array({{{"value", "Abcd"}}})}};
}
// The link leads to two addresses: the gallery asks for uploads/1/thumbs/drawing.jpg, with
// "thumbs" put before the file name, and the zoomed view for uploads/1/drawing.jpg itself. The id
// 81 comes back in the zoomed picture's file name, maingallery_81.jpg.
json galleryItem() {
  return {{"id", "81"},
          {"link", "uploads/1/drawing.jpg"},
          {"byplayer_id", "1"},
          {"guessed", 0},
          {"question", {{"value", "Ada Lovelace"}}}};
}
// The reply to a changed amount. The value is the new total and not the difference: update(5,
// "13") answers inventories/1/5/13 and leaves 13 bombs. In these addresses item 5 is the bombs and
// item 2 the coins. Both fields are texts, and items is one object here, not a list.
std::string update(int item, const std::string& value) {
  return ok({{"item_id", std::to_string(item)}, {"value", value}});
}

// --- The ways there
void signInToLookup(World& w) {
  // The session comes first and the "me" reply second, as the sign-in asks for them. The id 1001
  // in that reply becomes the end of players/findbyfb/1001, so the two must be changed together.
  // On return the lookup is out and not yet answered.
  w.game.facebook().fireSession("login", "token-1");
  w.game.facebook().fireRequest(R"({"id": "1001", "first_name": "Al"})");
  w.game.advance(0);
}
// Leaves the sign-in between the lookup's answer and the friends reply. What is out at that point
// depends on the player handed in, and friendsArrive() takes the sign-in on from there.
void lookedUp(World& w, json player) {
  signInToLookup(w);
  w.game.reply("players/findbyfb/1001", 200, json::parse(ok(player)));
}
void friendsArrive(World& w) {
  // An empty list of friends is a valid answer and is enough for the sign-in to go on to the menu.
  w.game.facebook().fireRequest(R"({"data": []})");
  w.game.advance(0);
}
// An empty image makes the sign-in fetch the large Facebook picture, upload it and then set it,
// which is the chain that three of the sign-in rows stop at different links.
json withoutPicture() {
  json player = record();
  player["image"] = "";
  return player;
}

void toTopic(World& w) {
  // A failed ASSERT returns from this helper alone, and the function that called it runs on. The
  // tests therefore wrap arrive, failed and recovers in ASSERT_NO_FATAL_FAILURE, which ends the
  // test after a walk that went wrong.
  ASSERT_TRUE(w.game.tap("New Game"));
  ASSERT_EQ(w.game.currentScene(), scene::topic);
}
void topicListed(World& w) {
  // Answers the list only if it was asked for. A second walk in the same run can find the topics
  // already there, and replying to a request that is not out would be wrong.
  if (w.game.open("categories/1")) w.game.reply("categories/1", 200, {{"items", kTopics}});
}
void toPhoto(World& w) {
  // Each walk starts with the one before it, so a walk to any screen of a new game has to begin on
  // the menu.
  toTopic(w);
  topicListed(w);
  ASSERT_TRUE(w.game.tap("Movie stars"));
  ASSERT_EQ(w.game.currentScene(), scene::photo);
}
void toPlayer(World& w) {
  toPhoto(w);
  ASSERT_TRUE(w.game.tap("Use this one"));
  ASSERT_EQ(w.game.currentScene(), scene::player);
}
void toInvite(World& w) {
  // The friend is put straight into the shared globals, since these rows skip the Facebook
  // sign-in, and before the walk, so that the invite screen finds him. His id 2001 is the end of
  // players/knownplayer/1/2001, and his picture's address ends in the path of the
  // invite_friend_picture row.
  globals.friendslist =
      std::vector<Friend>{{"2001", "Bob", "Bob Baker", "https://fb.test/2001/picture.jpg", true}};
  toPlayer(w);
  ASSERT_TRUE(w.game.tap("Friend"));
  ASSERT_EQ(w.game.currentScene(), scene::invite);
}
void takePhoto(World& w) {
  auto photo = w.game.app().folder() / "camera.jpg";
  // The temporary stream is destroyed at the end of this statement, which writes out and closes
  // the file before the camera hands its path over. The bytes are a real JPEG of 64 by 48.
  std::ofstream(photo, std::ios::binary) << quillora::testing::jpegBytes(64, 48);
  ASSERT_TRUE(w.game.tap("Take new picture"));
  ASSERT_TRUE(w.game.camera().complete(photo));
  w.game.advance(0);
}

// The row text the menu gives session 31 in the guessing rows. Taps find it by this text.
const char* const kGuessRow = "Guess who Bea's turned you into";
void toGuess(World& w) {
  ASSERT_TRUE(w.game.tap(kGuessRow));
  ASSERT_EQ(w.game.currentScene(), scene::guess);
}
void guessBoard(World& w) {
  // Session 31 is the end of usercontents/1/31, where 1 is the player. Once that is answered the
  // board is up and the request for the drawing at the link in content() is out.
  w.menu({session("31", "4", 1)});
  toGuess(w);
  w.game.reply("usercontents/1/31", 200, content());
}
// The session creations sent: POSTs to gamesessions itself.
std::size_t creations(World& w) {
  // made() finds requests by a part of their address, so "api/v1/gamesessions" also brings the
  // list and alert requests that go on below it. The comparison with the whole address and the
  // method leaves the creations, and each match adds 1.
  std::size_t n = 0;
  for (const auto& request : w.game.made("api/v1/gamesessions"))
    n += request.method == "POST" && request.url == globals.baseurl + "gamesessions";
  return n;
}
// An opponent record whose id is no id names nobody a game can be made with: the notice says
// nobody was found, and its "OK" leads to the menu.
bool nobodyFound(World& w, const Fault& fault) {
  // The names are compared as strings because name is a plain character pointer, and == on two
  // pointers would compare addresses. Any other fault returns false without touching the screen,
  // and true tells the caller that "OK" has been pressed and the player is on the menu.
  if (std::string(fault.name) != "numbers_for_texts") return false;
  EXPECT_TRUE(w.game.shows("No player found, please try again later."));
  EXPECT_TRUE(w.game.tap("OK"));
  return true;
}

// The search for an opponent, a stranger or a friend: a bad reply makes no game and the button
// can be pressed again; a record with no usable id is nobody found.
Stage opponentSearch(const char* name, const char* path, void (*walk)(World&), const char* button,
                     const char* screen) {
  // Makes one row for the two screens that search. The lambdas capture by copy, since they run
  // long after this function has returned; the texts they point to are literals and outlive them.
  return {name,
          Kind::Json,
          path,
          "nothing happens, the search can be tried again; a record with no usable id is nobody "
          "found",
          [=](World& w) {
            w.menu();
            walk(w);
            ASSERT_TRUE(w.game.tap(button));
          },
          [] { return ok(json::array({opponent()})); },
          [=](World& w, const Fault& fault) {
            // The first thing to hold after any fault: a search that failed must not be followed
            // by the creation of a session.
            EXPECT_EQ(creations(w), 0u);
            // The two outcomes end in different places. Without the notice the player is still on
            // the search screen; after it they are on the menu, so the menu is answered and the
            // walk made again. Either way recovers starts in front of the same button.
            if (!nobodyFound(w, fault)) {
              EXPECT_EQ(w.game.currentScene(), screen);
              return;
            }
            w.menuAnswered();
            walk(w);
          },
          [=](World& w) {
            // The full chain of a good try: the search gives Cy, the creation is sent because of
            // it, and its answer brings the notice.
            ASSERT_TRUE(w.game.tap(button));
            w.game.reply(path, 200, json::parse(ok(json::array({opponent()}))));
            w.game.reply("api/v1/gamesessions", 200, json::parse(madeSession()));
            EXPECT_TRUE(w.game.shows("A game session has now been started with Cy"));
          }};
}

// The creation of the session with the opponent found: every fault leaves no word of a game
// started, only that it could not be; the menu asks for the list again all the same, and the
// next search makes the game.
Stage sessionCreation(const char* name, void (*walk)(World&), const char* button,
                      const char* searchPath) {
  // Differs from the search row in that the search is answered well during arrive, so the creation
  // is the request left out. The path is matched at the end of an address, which keeps the list
  // request, gamesessions/fetch/1, apart from it.
  return {
      name,
      Kind::Json,
      "api/v1/gamesessions",
      "with no answer asked once more; then \"The game session could not be started, please "
      "try again later.\", and the menu asks for the list again",
      [=](World& w) {
        w.menu();
        walk(w);
        ASSERT_TRUE(w.game.tap(button));
        w.game.reply(searchPath, 200, json::parse(ok(json::array({opponent()}))));
      },
      madeSession,
      [](World& w, const Fault& fault) {
        // With no answer the creation is asked for once more; here that fails too.
        if (!fault.replied()) {
          // After the first silence nothing may be announced yet, since the second request is
          // still out. A fault that came with a reply is not asked again and goes to the notice at
          // once.
          EXPECT_NE(w.game.currentScene(), scene::alert);
          w.game.failRequest("api/v1/gamesessions");
        }
        EXPECT_EQ(w.game.currentScene(), scene::alert);
        EXPECT_TRUE(w.game.shows("The game session could not be started, please try again later."));
        EXPECT_FALSE(w.game.shows("A game session has now been started with Cy"));
        EXPECT_EQ(globals.contentchanged, 1);
      },
      [=](World& w) {
        // "OK" leads to the menu, whose requests have to be answered before the walk can start
        // from it.
        ASSERT_TRUE(w.game.tap("OK"));
        w.menuAnswered();
        EXPECT_EQ(w.game.made("gamesessions/fetch/1").size(), 2u);  // at launch and now
        walk(w);
        ASSERT_TRUE(w.game.tap(button));
        w.game.reply(searchPath, 200, json::parse(ok(json::array({opponent()}))));
        w.game.reply("api/v1/gamesessions", 200, json::parse(madeSession()));
        EXPECT_TRUE(w.game.shows("A game session has now been started with Cy"));
      }};
}

// Back on the menu by its button; the menu's requests are answered.
void backToMenu(World& w) {
  w.toMenu();
  w.menuAnswered();
}

// The drawing turn against Bea, from the menu to the canvas: the row, the celebrity (the topic's
// questions are fetched once a run), the canvas with its picture on the way.
const char* const kDrawRow = "make Bea famous";
// The last argument gives the opponent a picture, which is asked for twice in different sizes:
// uploads/7/thumbs/pic.jpg for the menu row and uploads/7/pic.jpg for the canvas. The id 21 is
// also the key the unsent drawing is kept under.
json drawingTurn() {
  return session("21", "1", 1, "uploads/7/pic.jpg");
}
void toCanvas(World& w) {
  ASSERT_TRUE(w.game.tap(kDrawRow));
  ASSERT_EQ(w.game.currentScene(), scene::game);
  // A second visit in the same run finds the questions already fetched, so this reply is given
  // only when the request is out.
  if (w.game.open("questions/4"))
    w.game.reply("questions/4", 200,
                 json::parse(ok(json::array({{{"id", "q1"}, {"value", "Ada Lovelace"}}}))));
  ASSERT_TRUE(w.game.tapNamed("celebrity"));
  ASSERT_EQ(w.game.currentScene(), scene::draw);
}
// A dot on the canvas, and whether the canvas holds it.
void drawDot(World& w) {
  // One tap makes one stroke, which is why the rows that use this expect a count of exactly 1.
  w.game.app().tapAt(100, 200);
  w.game.advance(0);
}
std::size_t strokesShown(World& w) {
  // dynamic_cast on a null pointer gives null, so a missing canvas counts as 0 strokes. The check
  // then fails with a number instead of the test crashing.
  auto* canvas = dynamic_cast<platform::Canvas*>(w.named("canvas"));
  return canvas ? canvas->strokeCount() : 0;
}

bool boardShows(World& w) {
  return w.named("tile") != nullptr;
}

// The shop is an overlay that moves in, so time is moved 50 ms past the length of that movement
// before anything in it is tapped.
void toShop(World& w) {
  ASSERT_TRUE(w.game.tap("SHOP"));
  w.game.advance(platform::SceneManager::overlayInMs + 50);
}
// The amounts in the purchase addresses follow from these figures. Ten bombs cost 100 coins, so
// one purchase from 300 coins and 3 bombs asks for inventories/1/2/200 and inventories/1/5/13.
// Changing a figure here means changing those paths and replies too.
void shopOnMenu(World& w) {
  w.menu({}, {entry("coins", "300"), entry("bombs", "3"), entry("paint", "1")});
  toShop(w);
}
// The first tap is on the price of the pack of ten, the second confirms it. Two requests are then
// out, one for the bombs and one for the coins, and the rows below answer them in either order.
void buyTenBombs(World& w) {
  ASSERT_TRUE(w.game.tap("100 coins"));
  ASSERT_TRUE(w.game.tap("OK, Buy now"));
}
// The shop asks for the inventory when a purchase's answers leave it unsure.
void inventoryRead(World& w, const std::string& coins, const std::string& bombs) {
  // Not every fault leaves the purchase unsure, so the read is answered only if it was asked for.
  // The caller passes the figures the server holds by then.
  if (w.game.open("inventories/player/1"))
    w.game.reply("inventories/player/1", 200,
                 {{"items", {entry("coins", coins), entry("bombs", bombs)}}});
}

void toGallery(World& w) {
  ASSERT_TRUE(w.game.tapNamed("images/shareButton.png"));
  ASSERT_TRUE(w.game.tap("My picture gallery"));
  ASSERT_EQ(w.game.currentScene(), scene::gallery);
}
// The back key leads from the gallery to the share menu and not to the main menu. Entering the
// gallery again from there sends a new request for the list.
void galleryAgain(World& w) {
  w.game.app().key("back");
  ASSERT_EQ(w.game.currentScene(), scene::sharemenu);
  ASSERT_TRUE(w.game.tap("My picture gallery"));
}
// After this the gallery asks for the thumbnail of its one item.
void galleryListed(World& w) {
  w.game.reply("usercontents/gallery/1", 200, json::parse(ok(json::array({galleryItem()}))));
}
void thumbnailArrives(World& w) {
  w.game.replyText("uploads/1/thumbs/drawing.jpg", 200, goodPicture());
}
// The thumbnail has to arrive before the tap: a picture that did not load gets no cell, and there
// would be nothing to press.
void toZoom(World& w) {
  w.menu();
  toGallery(w);
  galleryListed(w);
  thumbnailArrives(w);
  w.tapCentre(w.named("thumbnail"));
  ASSERT_EQ(w.game.currentScene(), scene::galleryzoom);
}

// Looks at the alerts put up through the app, which are separate from the game's own scene::alert
// screen. Titles are compared whole.
bool isAlertUp(World& w, const std::string& title) {
  for (const auto& alert : w.game.app().alerts())
    if (alert.title == title) return true;
  return false;
}
// Presses button 1 until no alert is left to answer, with the game advanced after each one so that
// anything it leads to, a further alert included, happens before the next look.
void answerAlerts(World& w) {
  while (w.game.app().answerAlert(1)) w.game.advance(0);
}

const char* const kNoConnection = "The game server cannot be reached";
const char* const kReported = "Content reported";
const char* const kReportNotSent = "Report not sent";

// --- The table
std::vector<Stage> stages() {
  // Built afresh on each call and returned by value. The two parameter lists below each call it
  // and copy the rows they want, so no row holds state that passes from one test to another.
  return {
      // Sign-in
      {"fblogin_player_lookup", Kind::Json, "players/findbyfb/1001",
       "stays on \"Loading...\" with the saved identity; after 20 s \"Try again\"", signInToLookup,
       [] { return ok(record()); },
       [](World& w, const Fault&) {
         // The empty player_id shows that nothing of a damaged record was taken over. "Try again"
         // is looked for only after the full 20 seconds.
         EXPECT_EQ(w.game.currentScene(), scene::fblogin);
         EXPECT_EQ(globals.player_id, "");
         w.game.advance(20000);
         EXPECT_TRUE(w.game.shows("Try again"));
       },
       [](World& w) {
         // The new try begins with Facebook again and not with the lookup, so the session and the
         // "me" reply have to be fired a second time.
         ASSERT_TRUE(w.game.tap("Try again"));
         signInToLookup(w);
         w.game.reply("players/findbyfb/1001", 200, json::parse(ok(record())));
         friendsArrive(w);
         EXPECT_EQ(w.game.currentScene(), scene::menu);
       }},
      {"fblogin_token_update", Kind::Json, "players/updatetoken/1",
       "not read: the sign-in goes on to the menu",
       [](World& w) {
         // A token other than the one in record() makes the sign-in send the update. The friends
         // are left unanswered, so the sign-in is still under way when the fault comes.
         json player = record();
         player["devicetoken"] = "old-token";
         lookedUp(w, player);
       },
       [] { return ok(json::object()); },
       [](World& w, const Fault&) {
         friendsArrive(w);
         EXPECT_EQ(w.game.currentScene(), scene::menu);
       },
       [](World& w) { EXPECT_TRUE(w.game.open("checkconnection")); }},
      {"fblogin_profile_picture", Kind::Picture, "1001/picture?type=large",
       "no upload; the picture stays unset, so the next sign-in fetches it again",
       [](World& w) { lookedUp(w, withoutPicture()); }, goodPicture,
       [](World& w, const Fault&) {
         // Bytes that are no picture must go no further: they are not uploaded, not left on the
         // device and not noted as the player's image. An empty playerimage is what makes a later
         // sign-in fetch the picture again.
         EXPECT_TRUE(w.game.made("usercontents").empty());
         EXPECT_FALSE(fileExists("myfbpic.jpg"));
         EXPECT_EQ(globals.playerimage, "");
       },
       [](World& w) {
         friendsArrive(w);
         EXPECT_EQ(w.game.currentScene(), scene::menu);
       }},
      {"fblogin_profile_upload", Kind::Json, "api/v1/usercontents",
       "no picture set; the picture stays unset, so the next sign-in tries again",
       [](World& w) {
         // The second link of the picture chain: the Facebook picture arrives whole, and its
         // upload is left out.
         lookedUp(w, withoutPicture());
         w.game.replyText("1001/picture?type=large", 200, goodPicture());
       },
       [] {
         return ok({{"link", "uploads/1/fb.jpg"}});
       },
       [](World& w, const Fault&) {
         // The upload's reply carries the link that would be set, so without a usable one the
         // request to set the image must not be sent.
         EXPECT_TRUE(w.game.made("players/setimage").empty());
         EXPECT_EQ(globals.playerimage, "");
       },
       [](World& w) {
         friendsArrive(w);
         EXPECT_EQ(w.game.currentScene(), scene::menu);
       }},
      {"fblogin_set_image", Kind::Json, "players/setimage/1", "not read: nothing changes",
       [](World& w) {
         // The third link of the chain. The link has already been taken from the upload's reply by
         // the time this request goes out, which is why playerimage holds it whatever happens to
         // the answer.
         lookedUp(w, withoutPicture());
         w.game.replyText("1001/picture?type=large", 200, goodPicture());
         w.game.reply("api/v1/usercontents", 200, json::parse(ok({{"link", "uploads/1/fb.jpg"}})));
       },
       [] { return ok(json::object()); },
       [](World&, const Fault&) { EXPECT_EQ(globals.playerimage, "uploads/1/fb.jpg"); },
       [](World& w) {
         friendsArrive(w);
         EXPECT_EQ(w.game.currentScene(), scene::menu);
       }},

      // First-run terms
      {"termsfirst_agreement", Kind::Json, "players/termsagreed/1",
       "\"Please wait...\" while it is out; a reply that says it was done: the menu; any other: "
       "\"Your agreement could not be sent...\" and \"I Agree\" sends it again",
       [](World& w) {
         // Signed in with the terms not yet agreed, the state in which this screen is shown.
         w.game.signedIn({{"termsagreed", 0}});
         w.game.goTo(scene::termsfirst);
         ASSERT_TRUE(w.game.tap("I Agree"));
         EXPECT_TRUE(w.game.shows("Please wait..."));
       },
       [] { return ok(json::object()); },
       [](World& w, const Fault& fault) {
         // Without `items`, or with numbers for texts, the reply still says `error` false.
         const std::string name = fault.name;
         const bool taken = name == "items_missing" || name == "numbers_for_texts";
         EXPECT_EQ(w.game.currentScene(), taken ? scene::menu : scene::termsfirst);
         EXPECT_EQ(globals.termsagreed, taken ? 1 : 0);
         // A reply that was taken has already led to the menu. For the others the second try is
         // made here and not in recovers, so that both branches end on the menu and recovers can
         // treat them alike.
         if (taken) return;
         EXPECT_TRUE(w.game.shows(
             "Your agreement could not be sent. Please check your connection and try again."));
         ASSERT_TRUE(w.game.tap("I Agree"));
         w.game.reply("players/termsagreed/1", 200, json::parse(ok(json::object())));
         EXPECT_EQ(w.game.currentScene(), scene::menu);
       },
       [](World& w) {
         w.menuAnswered();
         EXPECT_TRUE(w.game.shows("No game sessions in play"));
       }},

      // The menu
      {"menu_connection_check", Kind::Json, "checkconnection",
       "no reply: the alert \"The game server cannot be reached\"; any reply: the menu "
       "goes on",
       [](World& w) {
         w.game.signedIn();
         w.game.goTo(scene::menu);
       },
       [] { return std::string("{}"); },
       [](World& w, const Fault& fault) {
         // Whether a reply came is all that counts, not what it says: a server error or a damaged
         // body still lets the menu ask for its sessions, and only silence brings the alert.
         EXPECT_EQ(isAlertUp(w, kNoConnection), !fault.replied());
         EXPECT_EQ(w.game.open("gamesessions/fetch/1").has_value(), fault.replied());
         answerAlerts(w);
       },
       [](World& w) {
         // The menu is entered again because the check is made on entering. This time all of its
         // requests are answered.
         w.menuAgain();
         w.menuAnswered({session("21", "1", 1)});
         EXPECT_TRUE(w.game.shows("make Bea famous"));
       }},
      {"menu_first_sessions_list", Kind::Json, "gamesessions/fetch/1",
       "\"Your games could not be loaded. Trying again shortly.\" and \"New Game\"",
       [](World& w) {
         w.game.signedIn();
         w.game.goTo(scene::menu);
         w.game.reply("checkconnection", 200, json::object());
       },
       [] { return ok(json::array({session("21", "1", 1)})); },
       [](World& w, const Fault&) {
         // With no earlier list to fall back on, the menu has to say that loading failed. The next
         // row covers the case where a list is already on the screen.
         EXPECT_TRUE(w.game.shows("Your games could not be loaded. Trying again shortly."));
         EXPECT_TRUE(w.game.shows("New Game"));
       },
       [](World& w) {
         // The menu asks for its list again after 30 seconds by itself, so the recovery needs time
         // to pass and no tap.
         w.game.advance(30000);
         w.game.reply("gamesessions/fetch/1", 200,
                      json::parse(ok(json::array({session("21", "1", 1)}))));
         EXPECT_EQ(w.rows("sessions"), std::vector<std::string>{"make Bea famous"});
       }},
      {"menu_sessions_refresh", Kind::Json, "gamesessions/fetch/1",
       "the list stays as it was shown",
       [](World& w) {
         // The first list is answered well and shows one row; 30 seconds later the menu's second
         // request for the list is out, and that is the one the fault hits.
         w.menu({session("21", "1", 1)});
         w.game.advance(30000);
       },
       [] {
         return ok(json::array({session("21", "1", 1), session("22", "4", 1)}));
       },
       [](World& w, const Fault&) {
         // The good reply would have two rows. Still finding exactly one shows that the reply was
         // neither read in part nor used to empty the list.
         EXPECT_EQ(w.rows("sessions"), std::vector<std::string>{"make Bea famous"});
         EXPECT_TRUE(w.game.shows("New Game"));
       },
       [](World& w) {
         w.game.advance(30000);
         w.game.reply("gamesessions/fetch/1", 200,
                      json::parse(ok(json::array({session("21", "1", 1), session("22", "4", 1)}))));
         EXPECT_EQ(w.rows("sessions").size(), 2u);
       }},
      {"menu_challenge_alerts", Kind::Json, "gamesessions/alerts/1", "no panel",
       [](World& w) {
         w.game.signedIn();
         w.game.goTo(scene::menu);
         // The alerts are asked for once the connection check is answered, so this reply is what
         // brings the request out.
         w.game.reply("checkconnection", 200, json::object());
       },
       [] { return ok(json::array({challenge()})); },
       [](World& w, const Fault&) { EXPECT_FALSE(w.game.shows("Accept")); },
       [](World& w) {
         w.menuAgain();
         w.game.reply("checkconnection", 200, json::object());
         w.game.reply("gamesessions/alerts/1", 200, json::parse(ok(json::array({challenge()}))));
         EXPECT_TRUE(w.game.shows("Accept"));
       }},
      {"menu_challenge_answer", Kind::Json, "gamesessions/alertaction",
       "not read: the panel goes and the menu shows",
       [](World& w) {
         w.game.signedIn();
         w.game.goTo(scene::menu);
         w.game.reply("checkconnection", 200, json::object());
         w.game.reply("gamesessions/alerts/1", 200, json::parse(ok(json::array({challenge()}))));
         ASSERT_TRUE(w.game.tap("Accept"));
       },
       [] { return ok(json::object()); },
       [](World& w, const Fault&) { EXPECT_FALSE(w.game.shows("Accept")); },
       [](World& w) {
         // The same challenge is listed again after the menu is entered anew, and its panel must
         // come back: a lost answer does not make the game hide the challenge for good.
         w.menuAgain();
         w.game.reply("checkconnection", 200, json::object());
         w.game.reply("gamesessions/alerts/1", 200, json::parse(ok(json::array({challenge()}))));
         EXPECT_TRUE(w.game.shows("Accept"));
       }},
      {"menu_inventory", Kind::Json, "inventories/player/1",
       "the counters and the game keep the last figures",
       [](World& w) {
         // The first entry sets known figures, and the second leaves a new inventory request out.
         // The good reply has other figures, 150 and 5, so a figure taken from a damaged reply
         // would differ from 42 or 3.
         w.menu({}, {entry("coins", "42"), entry("bombs", "3")});
         w.menuAgain();
         w.game.reply("checkconnection", 200, json::object());
       },
       [] {
         return ok(json::array({entry("coins", "150"), entry("bombs", "5")}));
       },
       [](World& w, const Fault&) {
         EXPECT_EQ(globals.coincount, 42);
         EXPECT_EQ(globals.bombcount, 3);
         EXPECT_TRUE(w.game.shows("42"));
         EXPECT_TRUE(w.game.shows("3"));
       },
       [](World& w) {
         w.menuAgain();
         w.game.reply("checkconnection", 200, json::object());
         w.game.reply("inventories/player/1", 200,
                      json::parse(ok(json::array({entry("coins", "150"), entry("bombs", "5")}))));
         EXPECT_TRUE(w.game.shows("150"));
         EXPECT_TRUE(w.game.shows("5"));
       }},
      {"menu_opponent_thumbnail", Kind::Picture, "uploads/7/thumbs/pic.jpg",
       "the row without a picture, no file kept; the next list fetches it again",
       [](World& w) { w.menu({session("21", "1", 1, "uploads/7/pic.jpg")}); }, goodPicture,
       [](World& w, const Fault&) {
         EXPECT_FALSE(fileExists("opponent_7.jpg"));
         // The same wait after which recovers finds the picture shown, so its absence here is not
         // just a matter of looking too early.
         w.game.advance(1000);
         EXPECT_EQ(w.showing("opponent_7.jpg"), 0u);
       },
       [](World& w) {
         // Together with the 1000 ms that passed in failed this makes 30000, the moment the menu
         // asks for the list again. Changing one of the two waits means changing the other.
         w.game.advance(29000);
         w.game.reply("gamesessions/fetch/1", 200,
                      json::parse(ok(json::array({session("21", "1", 1, "uploads/7/pic.jpg")}))));
         w.game.replyText("uploads/7/thumbs/pic.jpg", 200, goodPicture());
         w.game.advance(1000);
         EXPECT_EQ(w.showing("opponent_7.jpg"), 1u);
       }},

      // A new game
      {"topic_list", Kind::Json, "categories/1",
       "no topics; \"Get More Topics\" and the ways out work; the next showing asks again",
       [](World& w) {
         w.menu();
         toTopic(w);
       },
       [] {
         // The topics reply has no error field, unlike the replies made with ok(), and is sent in
         // the same form by topicListed().
         return json{{"items", kTopics}}.dump();
       },
       [](World& w, const Fault&) {
         EXPECT_TRUE(w.rows("topics").empty());
         EXPECT_TRUE(w.game.shows("Get More Topics"));
       },
       [](World& w) {
         // After a failure the next showing has to send the request again, so topicListed() finds
         // it out and answers it. A failed list remembered as an empty one would leave no topics
         // here.
         backToMenu(w);
         toTopic(w);
         topicListed(w);
         EXPECT_TRUE(w.game.shows("Movie stars"));
       }},
      {"photo_current_picture", Kind::Picture, "uploads/test/nophoto.jpg",
       "\"Loading...\" and no picture; the buttons work; the next showing fetches it again",
       [](World& w) {
         w.menu();
         toPhoto(w);
       },
       goodPicture,
       [](World& w, const Fault&) {
         EXPECT_TRUE(w.game.shows("Loading..."));
         // Neither on the screen nor on the device: a broken file left under this name could be
         // taken for the player's picture at the next showing.
         EXPECT_EQ(w.showing("helloCopy.png"), 0u);
         EXPECT_FALSE(fileExists("helloCopy.png"));
       },
       [](World& w) {
         // "Cancel" leads back to the topics, which are already loaded, so tapping the topic is
         // enough to enter the photo screen again and have the picture asked for once more.
         ASSERT_TRUE(w.game.tap("Cancel"));
         ASSERT_TRUE(w.game.tap("Movie stars"));
         w.game.replyText("uploads/test/nophoto.jpg", 200, goodPicture());
         EXPECT_EQ(w.showing("helloCopy.png"), 1u);
       }},
      {"photo_upload", Kind::Json, "api/v1/usercontents",
       "the player's picture stays as it was; another photo can be taken",
       [](World& w) {
         w.menu();
         toPhoto(w);
         // The current picture is answered first, so that the upload is the request under test.
         w.game.replyText("uploads/test/nophoto.jpg", 200, goodPicture());
         takePhoto(w);
       },
       [] {
         return ok({{"link", "uploads/1/new.jpg"}});
       },
       [](World& w, const Fault&) {
         // The image is replaced only by a link from a good reply, so the old one is still in
         // place and a new photo can be taken on the same screen.
         EXPECT_EQ(globals.playerimage, "uploads/test/nophoto.jpg");
         EXPECT_EQ(w.game.currentScene(), scene::photo);
       },
       [](World& w) {
         takePhoto(w);
         w.game.reply("api/v1/usercontents", 200, json::parse(ok({{"link", "uploads/1/new.jpg"}})));
         EXPECT_EQ(globals.playerimage, "uploads/1/new.jpg");
       }},
      opponentSearch("player_stranger_search", "players/newplayer/1", toPlayer, "Stranger",
                     scene::player),
      sessionCreation("player_session_creation", toPlayer, "Stranger", "players/newplayer/1"),
      {"invite_friend_picture", Kind::Picture, "2001/picture.jpg",
       "the row without a picture, no file kept; the next showing fetches it again",
       [](World& w) {
         w.menu();
         toInvite(w);
       },
       goodPicture,
       [](World& w, const Fault&) {
         EXPECT_FALSE(fileExists("fbfriend_2001.jpg"));
         // As long as the wait in recovers, which does find the picture, so that the check for no
         // picture means something. The row itself must stay, since inviting does not depend on
         // the picture.
         w.game.advance(4000);
         EXPECT_EQ(w.showing("fbfriend_2001.jpg"), 0u);
         EXPECT_TRUE(w.game.shows("Invite Bob Baker"));
       },
       [](World& w) {
         backToMenu(w);
         toInvite(w);
         w.game.replyText("2001/picture.jpg", 200, goodPicture());
         w.game.advance(4000);
         EXPECT_EQ(w.showing("fbfriend_2001.jpg"), 1u);
       }},
      opponentSearch("invite_friend_search", "players/knownplayer/1/2001", toInvite,
                     "Invite Bob Baker", scene::invite),
      sessionCreation("invite_session_creation", toInvite, "Invite Bob Baker",
                      "players/knownplayer/1/2001"),

      // A drawing turn
      {"game_celebrities", Kind::Json, "questions/4",
       "\"The celebrities could not be loaded. Please try again.\"; \"Refresh choices\" asks again",
       [](World& w) {
         w.menu({session("21", "1", 1)});
         ASSERT_TRUE(w.game.tap("make Bea famous"));
       },
       [] {
         return ok(json::array({{{"id", "q1"}, {"value", "Ada Lovelace"}}}));
       },
       [](World& w, const Fault&) {
         EXPECT_TRUE(w.game.shows("The celebrities could not be loaded. Please try again."));
         // The questions are fetched once a run, so a damaged list that was kept would stand in
         // the way of a later fetch. An empty list leaves "Refresh choices" free to ask again.
         EXPECT_TRUE(globals.gotceleblist.empty());
       },
       [](World& w) {
         ASSERT_TRUE(w.game.tap("Refresh choices"));
         w.game.reply("questions/4", 200,
                      json::parse(ok(json::array({{{"id", "q1"}, {"value", "Ada"}}}))));
         EXPECT_TRUE(w.game.shows("Ada"));
       }},

      // The drawing canvas
      {"draw_opponent_picture", Kind::Picture, "uploads/7/pic.jpg",
       "the canvas without the picture, still drawn on; no file kept; the next visit fetches it "
       "again, and the drawing is still there",
       [](World& w) {
         w.menu({drawingTurn()});
         toCanvas(w);
       },
       goodPicture,
       [](World& w, const Fault&) {
         EXPECT_EQ(w.named("opponentpicture"), nullptr);
         EXPECT_FALSE(fileExists("theirphoto.jpg"));
         // The dot proves that the canvas takes strokes without a picture behind it, and it also
         // serves recovers, which looks for it after leaving and coming back.
         drawDot(w);
         EXPECT_EQ(strokesShown(w), 1u);
       },
       [](World& w) {
         // Nothing is drawn in this part. The one stroke counted at the end is the dot from
         // failed, brought back when the canvas is entered again.
         w.toMenu();
         w.menuAnswered({drawingTurn()});
         toCanvas(w);
         w.game.replyText("uploads/7/pic.jpg", 200, goodPicture());
         EXPECT_NE(w.named("opponentpicture"), nullptr);
         EXPECT_EQ(strokesShown(w), 1u);
       }},
      {"draw_upload", Kind::Json, "api/v1/usercontents",
       "\"Drawing not sent\"; the drawing stays, on the screen and on the device, and \"Send\" "
       "takes it again",
       [](World& w) {
         w.menu({drawingTurn()});
         toCanvas(w);
         // The opponent's picture is answered before the dot is drawn and sent, which leaves the
         // upload as the request the fault is put on.
         w.game.replyText("uploads/7/pic.jpg", 200, goodPicture());
         drawDot(w);
         ASSERT_TRUE(w.game.tap("Send"));
       },
       [] {
         return ok({{"link", "uploads/1/drawing.jpg"}});
       },
       [](World& w, const Fault&) {
         EXPECT_TRUE(isAlertUp(w, "Drawing not sent"));
         // The alert is answered first, so that what follows is checked on the canvas as the
         // player gets it back.
         answerAlerts(w);
         EXPECT_EQ(w.game.currentScene(), scene::draw);
         EXPECT_EQ(strokesShown(w), 1u);
         // The copy on the device is kept under the session's id, 21. It has to stay until the
         // server has taken the drawing, and recovers checks that it goes after that, so a sent
         // drawing is not kept as unsent.
         EXPECT_TRUE(readUnsentDrawing("21"));
         EXPECT_FALSE(globals.flashtext);
       },
       [](World& w) {
         ASSERT_TRUE(w.game.tap("Send"));
         w.game.reply("api/v1/usercontents", 200,
                      json::parse(ok({{"link", "uploads/1/drawing.jpg"}})));
         EXPECT_TRUE(w.game.shows("Drawing sent, now wait for them to guess!"));
         EXPECT_FALSE(readUnsentDrawing("21"));
       }},

      // A guessing turn
      {"guess_drawing_to_guess", Kind::Json, "usercontents/1/31",
       "the heading and the top buttons, no board, and when no reply came or the server failed "
       "a line that says so; the next entry asks again",
       [](World& w) {
         w.menu({session("31", "4", 1)});
         toGuess(w);
       },
       [] { return content().dump(); },
       [](World& w, const Fault& fault) {
         EXPECT_TRUE(w.game.shows("Guess who this is:"));
         EXPECT_FALSE(boardShows(w));
         // The two sides are compared as truth values, so the line has to be missing in the other
         // cases too: a 4xx status or a damaged reply with a good status leaves the board out
         // without this notice.
         EXPECT_EQ(w.game.shows("The drawing could not be loaded. Please try again from the menu."),
                   !fault.replied() || fault.status >= 500);
       },
       [](World& w) {
         w.toMenu();
         w.menuAnswered({session("31", "4", 1)});
         toGuess(w);
         w.game.reply("usercontents/1/31", 200, content());
         EXPECT_TRUE(boardShows(w));
       }},
      {"guess_drawing_picture", Kind::Picture, "uploads/7/drawing.jpg",
       "the board without the drawing, still playable; the next entry fetches it again", guessBoard,
       goodPicture,
       [](World& w, const Fault&) {
         // The puzzle is built from the content reply, which was good, so the loss of the picture
         // takes away the drawing and nothing else.
         EXPECT_TRUE(boardShows(w));
         EXPECT_EQ(w.named("drawing"), nullptr);
         EXPECT_FALSE(fileExists("drawing.jpg"));
       },
       [](World& w) {
         w.toMenu();
         w.menuAnswered({session("31", "4", 1)});
         toGuess(w);
         w.game.reply("usercontents/1/31", 200, content());
         w.game.replyText("uploads/7/drawing.jpg", 200, goodPicture());
         EXPECT_NE(w.named("drawing"), nullptr);
       }},
      {"guess_bomb", Kind::Json, "inventories/1/5/2",
       "no letter placed; the inventory is read before another amount goes, a bomb it shows "
       "spent places its letter, and the next bomb works",
       [](World& w) {
         // The request carries the total left after the bomb: with 3 bombs it is 3 - 1 = 2, hence
         // inventories/1/5/2. The count is set directly, as guessBoard() gives the menu no
         // inventory.
         globals.bombcount = 3;
         guessBoard(w);
         ASSERT_TRUE(w.game.tapNamed("bomb"));
       },
       [] { return update(5, "2"); },
       [](World& w, const Fault&) {
         // After a fault the game can't know whether the bomb was spent, so it places no letter
         // yet and asks the server for the true count.
         EXPECT_EQ(w.named("placed"), nullptr);
         EXPECT_TRUE(w.game.open("inventories/player/1"));
       },
       [](World& w) {
         // The server says 2, one less than the 3 before, so the first bomb was spent after all
         // and its letter is now placed. The next bomb asks for 2 - 1 = 1 and places another,
         // which makes the two letters counted at the end.
         w.game.reply("inventories/player/1", 200,
                      json::parse(ok(json::array({entry("bombs", "2")}))));
         ASSERT_TRUE(w.game.tapNamed("bomb"));
         w.game.reply("inventories/1/5/1", 200, json::parse(update(5, "1")));
         EXPECT_EQ(platform::findAllByName(w.game.engine().stage(), "placed").size(), 2u);
       }},
      {"guess_end_of_turn", Kind::Json, "gamesessions/alertaction",
       "answered: the menu; no answer or a server error: sent once more, and when that fails "
       "too, the notice that the turn is still open",
       [](World& w) {
         guessBoard(w);
         ASSERT_TRUE(w.game.tap("Pass"));
         ASSERT_TRUE(w.game.tap("OK"));
       },
       [] { return ok(json::object()); },
       [](World& w, const Fault& fault) {
         // Silence and a server error are the cases that are sent once more, so the same fault is
         // put on the second request as well. A 4xx reply is not repeated and leads straight to
         // the notice.
         if (!fault.replied() || fault.status >= 500) {
           ASSERT_NO_FATAL_FAILURE(
               w.inflict("gamesessions/alertaction", fault, ok(json::object())));
         }
         // No third try may be out, whatever the fault.
         EXPECT_FALSE(w.game.open("gamesessions/alertaction"));
         // Only the status decides: a damaged body with a status below 400 still means that the
         // server took the end of the turn.
         const bool taken = fault.replied() && fault.status < 400;
         EXPECT_EQ(w.game.currentScene(), taken ? scene::menu : scene::alert);
         if (!taken) {
           EXPECT_TRUE(w.game.shows("Your turn is still waiting for you on the menu.", true));
           ASSERT_TRUE(w.game.tap("OK"));
         }
       },
       [](World& w) {
         // Both outcomes have led to the menu by now, the second through "OK". The server still
         // lists the session here, and the turn can be entered again.
         w.menuAnswered({session("31", "4", 1)});
         toGuess(w);
         EXPECT_TRUE(w.game.open("usercontents/1/31"));
       }},
      {"guess_report", Kind::Json, "usercontents/report/nuff/81",
       "asked first; \"Content reported\" once the server took it, else \"Report not sent\"; "
       "the puzzle goes on",
       [](World& w) {
         guessBoard(w);
         ASSERT_TRUE(w.game.tap("Report content"));
         // The report is asked about in an alert first, and the request goes out once button 1 is
         // pressed.
         ASSERT_TRUE(w.game.app().answerAlert(1));  // "Report"
       },
       [] { return ok(json::object()); },
       [](World& w, const Fault& fault) {
         // As at the end of a turn, the body is not needed: a reply with a status below 400 counts
         // as taken, and no reply, or 400 and above, as not sent.
         const bool taken = fault.replied() && fault.status < 400;
         EXPECT_TRUE(isAlertUp(w, taken ? kReported : kReportNotSent));
         answerAlerts(w);
         EXPECT_TRUE(boardShows(w));
       },
       [](World& w) {
         ASSERT_TRUE(w.game.tap("Report content"));
         ASSERT_TRUE(w.game.app().answerAlert(1));
         w.game.reply("usercontents/report/nuff/81", 200, json::parse(ok(json::object())));
         EXPECT_TRUE(isAlertUp(w, kReported));
       }},

      // The coin shop
      {"store_purchases", Kind::Json, "purchases/player/1",
       "only the two bomb packs; the next opening asks again",
       [](World& w) {
         w.menu({}, {entry("coins", "300"), entry("bombs", "3")});
         toShop(w);
       },
       [] {
         return ok(json::array({{{"item_id", "23"}}}));
       },
       [](World& w, const Fault&) {
         EXPECT_TRUE(w.game.shows("Bombs x 25"));
         // Without the list of purchases the shop can't tell what the player already owns, so it
         // offers the bombs alone. An empty list in a good reply is something else: it says
         // nothing is owned, and recovers then finds the colours on offer.
         EXPECT_FALSE(w.game.shows("Paint Colors"));
       },
       [](World& w) {
         ASSERT_TRUE(w.game.tap("Cancel"));
         // The overlay needs its full closing time, with 50 ms to spare, before it is opened
         // again.
         w.game.advance(platform::SceneManager::overlayOutMs + 50);
         toShop(w);
         w.game.reply("purchases/player/1", 200, json::parse(ok(json::array())));
         EXPECT_TRUE(w.game.shows("Paint Colors"));
       }},
      {"store_item", Kind::Json, "inventories/1/5/13",
       "no bombs given; the figures are the server's; the list again",
       [](World& w) {
         shopOnMenu(w);
         // The coins are answered and the bombs left out: the half of the purchase that takes the
         // money went through, the half that gives the goods meets the fault.
         w.game.reply("purchases/player/1", 200, json::parse(ok(json::array())));
         buyTenBombs(w);
         w.game.reply("inventories/1/2/200", 200, json::parse(update(2, "200")));
       },
       [] { return update(5, "13"); },
       [](World& w, const Fault&) {
         // The server's figures at this point are 300 - 100 = 200 coins and still 3 bombs, and the
         // game has to show those instead of the 13 it asked for.
         inventoryRead(w, "200", "3");
         EXPECT_EQ(globals.bombcount, 3);
         EXPECT_EQ(globals.coincount, 200);
         EXPECT_TRUE(w.game.shows("Bombs x 10"));
       },
       [](World& w) {
         // The second purchase is worked out from the figures just read: 3 + 10 = 13 bombs once
         // more, but 200 - 100 = 100 coins. With both halves answered the shop closes by itself.
         buyTenBombs(w);
         w.game.reply("inventories/1/5/13", 200, json::parse(update(5, "13")));
         w.game.reply("inventories/1/2/100", 200, json::parse(update(2, "100")));
         w.game.advance(platform::SceneManager::overlayOutMs + 50);
         EXPECT_EQ(globals.bombcount, 13);
         EXPECT_EQ(globals.coincount, 100);
         EXPECT_FALSE(w.game.engine().scenes().overlayOpen());
       }},
      {"store_coins", Kind::Json, "inventories/1/2/200",
       "the bombs given are kept; the balance is the server's",
       [](World& w) {
         shopOnMenu(w);
         w.game.reply("purchases/player/1", 200, json::parse(ok(json::array())));
         buyTenBombs(w);
         // The other half of store_item: here the bombs are answered and the coins meet the fault,
         // so the 13 bombs must not be taken back.
         w.game.reply("inventories/1/5/13", 200, json::parse(update(5, "13")));
       },
       [] { return update(2, "200"); },
       [](World& w, const Fault&) {
         inventoryRead(w, "200", "13");
         EXPECT_EQ(globals.bombcount, 13);
         EXPECT_EQ(globals.coincount, 200);
       },
       [](World& w) {
         w.game.advance(platform::SceneManager::overlayOutMs + 50);
         // Whether the shop has closed by now depends on how the purchase ended, so it is opened
         // only if it is not there. In both cases it must have asked for the purchases again.
         if (!w.game.engine().scenes().overlayOpen()) toShop(w);
         EXPECT_TRUE(w.game.shows("Bombs x 10"));
         EXPECT_TRUE(w.game.open("purchases/player/1"));
       }},
      {"store_inventory_after_an_unsure_purchase", Kind::Json, "inventories/player/1",
       "the balance the coin answer gave; the list again",
       [](World& w) {
         shopOnMenu(w);
         w.game.reply("purchases/player/1", 200, json::parse(ok(json::array())));
         buyTenBombs(w);
         // The bombs fail with a server error while the coins go through. That leaves the purchase
         // unsure and makes the shop read the inventory, the request this row puts its faults on.
         w.game.replyText("inventories/1/5/13", 500, htmlError());
         w.game.reply("inventories/1/2/200", 200, json::parse(update(2, "200")));
       },
       [] {
         return ok(json::array({entry("coins", "200"), entry("bombs", "3")}));
       },
       [](World& w, const Fault&) {
         // With the read lost too, the game keeps what it knows for certain: 200 coins from the
         // coin answer, and the 3 bombs from before the purchase.
         EXPECT_EQ(globals.bombcount, 3);
         EXPECT_EQ(globals.coincount, 200);
         EXPECT_TRUE(w.game.shows("Bombs x 10"));
       },
       [](World& w) {
         // Still unsure: the inventory is read before the amounts are worked out.
         buyTenBombs(w);
         // The one bomb request is the first purchase's. The second must wait for the inventory,
         // since a total worked out from an unsure count could be wrong. After the read it asks
         // for 3 + 10 = 13 and 200 - 100 = 100.
         EXPECT_TRUE(w.game.made("inventories/1/5/").size() == 1u);
         w.game.reply("inventories/player/1", 200,
                      json::parse(ok(json::array({entry("coins", "200"), entry("bombs", "3")}))));
         w.game.reply("inventories/1/5/13", 200, json::parse(update(5, "13")));
         w.game.reply("inventories/1/2/100", 200, json::parse(update(2, "100")));
         EXPECT_EQ(globals.bombcount, 13);
       }},

      // The gallery
      {"gallery_list", Kind::Json, "usercontents/gallery/1",
       "\"Your pictures could not be loaded. Please try again later.\"",
       [](World& w) {
         w.menu();
         toGallery(w);
       },
       [] { return ok(json::array({galleryItem()})); },
       [](World& w, const Fault&) {
         EXPECT_TRUE(w.game.shows("Your pictures could not be loaded. Please try again later."));
       },
       [](World& w) {
         galleryAgain(w);
         galleryListed(w);
         thumbnailArrives(w);
         EXPECT_NE(w.named("thumbnail"), nullptr);
       }},
      {"gallery_thumbnail", Kind::Picture, "uploads/1/thumbs/drawing.jpg",
       "skipped: no cell, no file kept; the next visit fetches it again",
       [](World& w) {
         w.menu();
         toGallery(w);
         galleryListed(w);
       },
       goodPicture,
       [](World& w, const Fault&) {
         // The list was good, so it is the cell that is missing and not the gallery. With no file
         // kept, the next visit has to ask for the thumbnail again.
         EXPECT_EQ(w.named("thumbnail"), nullptr);
         EXPECT_FALSE(fileExists("gallery1.jpg"));
       },
       [](World& w) {
         galleryAgain(w);
         galleryListed(w);
         thumbnailArrives(w);
         EXPECT_NE(w.named("thumbnail"), nullptr);
       }},
      {"galleryzoom_picture", Kind::Picture, "uploads/1/drawing.jpg",
       "\"This picture could not be loaded.\"; the next visit fetches it again", toZoom,
       goodPicture,
       [](World& w, const Fault&) {
         EXPECT_TRUE(w.game.shows("This picture could not be loaded."));
         EXPECT_FALSE(fileExists("maingallery_81.jpg"));
       },
       [](World& w) {
         ASSERT_TRUE(w.game.tap("Back to gallery"));
         // Going back sends the list request again, and the thumbnail is fetched anew as well.
         // Both are answered before there is a cell to tap.
         galleryListed(w);
         thumbnailArrives(w);
         w.tapCentre(w.named("thumbnail"));
         w.game.replyText("uploads/1/drawing.jpg", 200, goodPicture());
         EXPECT_NE(w.named("picture"), nullptr);
       }},
  };
}

// One test's parameter. It holds copies, because the tables that stages() and the fault functions
// return are gone by the time the tests run.
struct Case {
  Stage stage;
  Fault fault;
};
// gtest finds this by the type of its argument, so it has to stay in the namespace of Case.
// Without it a failed test would print the parameter as raw bytes.
void PrintTo(const Case& c, std::ostream* out) {
  *out << c.stage.name << " / " << c.fault.name;
}
void PrintTo(const Stage& s, std::ostream* out) {
  *out << s.name;
}

std::vector<Case> cases() {
  // Crosses each row with the faults of its kind, JSON or picture. The huge_text fault is left out
  // because a screen may well read such a reply, so the row's failed check does not fit it; the
  // HugeText test below takes it instead.
  std::vector<Case> all;
  for (const Stage& stage : stages())
    for (const Fault& fault : stage.kind == Kind::Json ? jsonFaults() : pictureFaults())
      if (std::string(fault.name) != "huge_text") all.push_back({stage, fault});
  return all;
}

// Instantiated below, this suite is registered as EveryScreen/BadServer. The plain tests further
// down that are also named BadServer therefore form a suite of their own and don't clash with it.
class BadServer : public ::testing::TestWithParam<Case> {};

TEST_P(BadServer, FailsAsTheScreenSaysKeepsTheDeviceDataAndWorksAtTheNextTry) {
  const Stage& stage = GetParam().stage;
  const Fault& fault = GetParam().fault;
  // Adds the row's description of what the player should see to the message of any check that
  // fails from here on.
  SCOPED_TRACE(stage.expected);
  World w;
  ASSERT_NO_FATAL_FAILURE(stage.arrive(w));
  // Read after arrive, because signing in and walking to the screen may themselves store
  // something. It is compared before recovers runs, since a good next try is allowed to change
  // what is kept.
  const std::string kept = w.localData();
  ASSERT_NO_FATAL_FAILURE(w.inflict(stage.path, fault, stage.good()));
  ASSERT_NO_FATAL_FAILURE(stage.failed(w, fault));
  EXPECT_EQ(w.localData(), kept);
  ASSERT_NO_FATAL_FAILURE(stage.recovers(w));
}

INSTANTIATE_TEST_SUITE_P(EveryScreen, BadServer, ::testing::ValuesIn(cases()),
                         [](const ::testing::TestParamInfo<Case>& info) {
                           // gtest needs these names to be unique. The row and the fault together
                           // make them so, for example gallery_list__items_missing, and allow one
                           // pair to be picked with a filter.
                           return std::string(info.param.stage.name) + "__" + info.param.fault.name;
                         });

// Texts far longer than any real one, in every reply that carries a text to show: the screen may
// read the reply, but nothing it lays out is longer than the layout's bound.
class HugeText : public ::testing::TestWithParam<Stage> {};

TEST_P(HugeText, IsCutBeforeItIsLaidOut) {
  const Stage& stage = GetParam();
  World w;
  ASSERT_NO_FATAL_FAILURE(stage.arrive(w));
  const std::string kept = w.localData();
  // Taken by its position in the list; the check on the next line stops the test if the order of
  // the faults has changed and another one stands here.
  Fault huge = jsonFaults()[4];
  ASSERT_EQ(std::string(huge.name), "huge_text");
  ASSERT_NO_FATAL_FAILURE(w.inflict(stage.path, huge, stage.good()));
  // Gives the screen five seconds to lay out what it took from the reply. The rows' own failed and
  // recovers are not used here, as the reply may count as a good one.
  w.game.advance(5000);
  EXPECT_LE(w.longestText(), play::kLayoutChars);
  EXPECT_EQ(w.localData(), kept);
}

// Picture replies carry no text to lay out, so only the JSON rows are kept. Inside this function
// the local name json hides the type of the same name.
std::vector<Stage> jsonStages() {
  std::vector<Stage> json;
  for (const Stage& stage : stages())
    if (stage.kind == Kind::Json) json.push_back(stage);
  return json;
}

INSTANTIATE_TEST_SUITE_P(EveryScreen, HugeText, ::testing::ValuesIn(jsonStages()),
                         [](const ::testing::TestParamInfo<Stage>& info) {
                           return std::string(info.param.name);
                         });

// The sign-in's two Graph replies, which come through the Facebook plug-in rather than the game
// server's client, crossed with the same faults. A "me" reply that does not name the player, and
// a friends reply that is not one, leave the sign-in where it was, with "Try again" after 20 s;
// a friends reply whose entries are of the wrong types names no friends, and the sign-in goes on.
TEST(BadServer, SignInGraphReplies) {
  const std::string me = R"({"id": "1001", "first_name": "Al"})";
  const std::string friends = R"({"data": [{"id": "2001", "name": "Bob Baker"}]})";
  // Hides the outer Case within this test.
  struct Case {
    const char* name;
    std::optional<std::string> body;  // none: never answered
    bool isError;
    bool goesOn;  // a friends reply the sign-in goes on with
  };
  // Overwrites a text with the number 1.5, so that the reply keeps its shape while its ids and
  // names have the wrong type.
  auto numbers = [](const std::string& good) {
    return transformed(good, [](const std::string&, json& text) { text = 1.5; });
  };
  for (const bool ofFriends : {false, true}) {
    const std::string& good = ofFriends ? friends : me;
    // The same five faults for both replies. Numbers for texts is the one that depends on which
    // reply it is: a "me" without a readable id names no player, while the friends reply is still
    // a list, if of nobody, and lets the sign-in go on.
    const Case cases[] = {
        {"not JSON", "<html><body>Sorry</body></html>", false, false},
        {"an error with a page", htmlError(), true, false},
        {"a list for the object", "[" + good + "]", false, false},
        {"numbers for texts", numbers(good), false, ofFriends},
        {"never answered", std::nullopt, false, false},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(ofFriends ? "friends: " : "me: ") + c.name);
      World w;
      w.game.facebook().fireSession("login", "token-1");
      // The friends reply is awaited only after "me" and the lookup, so for that round these two
      // are answered well first.
      if (ofFriends) {
        w.game.facebook().fireRequest(me);
        w.game.advance(0);
        w.game.reply("players/findbyfb/1001", 200, json::parse(ok(record())));
      }
      const std::string kept = w.localData();
      // A case without a body fires nothing, which leaves the request unanswered.
      if (c.body) w.game.facebook().fireRequest(*c.body, c.isError);
      w.game.advance(0);
      EXPECT_EQ(w.localData(), kept);
      if (c.goesOn) {
        EXPECT_EQ(w.game.currentScene(), scene::menu);
        continue;
      }
      EXPECT_EQ(w.game.currentScene(), scene::fblogin);
      // Counts the lookups sent so far: none when "me" was bad, since there is no id to look up,
      // and the single one from the preparation when the friends reply was bad.
      EXPECT_EQ(w.game.made("players/findbyfb").size(), ofFriends ? 1u : 0u);
      w.game.advance(20000);
      ASSERT_TRUE(w.game.tap("Try again"));
      // "Try again" takes up the sign-in where it stopped. After a bad "me" that means the
      // session, "me" and the lookup once more; after a bad friends reply the friends alone are
      // still missing.
      if (!ofFriends) {
        signInToLookup(w);
        w.game.reply("players/findbyfb/1001", 200, json::parse(ok(record())));
      }
      w.game.facebook().fireRequest(friends);
      w.game.advance(0);
      EXPECT_EQ(w.game.currentScene(), scene::menu);
    }
  }
}

// The screens that ask the game server nothing, so that no bad server reaches them: entered as
// the player enters them, each sends no request of its own.
TEST(BadServer, SomeScreensAskTheServerNothing) {
  // Each entry pairs the scene that must be showing with the taps that lead to it from the menu.
  const std::pair<const char*, Check> screens[] = {
      {scene::settings,
       [](World& w) { ASSERT_TRUE(w.game.tapNamed("images/settingsButton.png")); }},
      {scene::about,
       [](World& w) {
         ASSERT_TRUE(w.game.tapNamed("images/settingsButton.png"));
         ASSERT_TRUE(w.game.touchBegan("About"));
       }},
      {scene::terms,
       [](World& w) {
         ASSERT_TRUE(w.game.tapNamed("images/settingsButton.png"));
         ASSERT_TRUE(w.game.touchBegan("About"));
         ASSERT_TRUE(w.game.touchBegan("Terms and Conditions"));
       }},
      {scene::privacy,
       [](World& w) {
         ASSERT_TRUE(w.game.tapNamed("images/settingsButton.png"));
         ASSERT_TRUE(w.game.touchBegan("About"));
         ASSERT_TRUE(w.game.touchBegan("Privacy Policy"));
       }},
      {scene::contact,
       [](World& w) {
         ASSERT_TRUE(w.game.tapNamed("images/settingsButton.png"));
         ASSERT_TRUE(w.game.touchBegan("About"));
         ASSERT_TRUE(w.game.touchBegan("Contact"));
       }},
      {scene::sharemenu, [](World& w) { ASSERT_TRUE(w.game.tapNamed("images/shareButton.png")); }},
      {scene::alert,
       [](World& w) {
         // This way in does need a request: a search answered with an empty list brings up the
         // notice. It is made while arriving and so falls before the count below.
         w.game.goTo(scene::player);
         ASSERT_TRUE(w.game.tap("Stranger"));
         w.game.reply("players/newplayer/1", 200, json::parse(ok(json::array())));
       }},
  };
  for (const auto& [screen, arrive] : screens) {
    SCOPED_TRACE(screen);
    World w;
    w.menu();
    arrive(w);
    // Counted after arriving, so that the requests of the menu and of the way in are left out. Any
    // request to the game server in the following five seconds makes the second count larger and
    // fails the test.
    const std::size_t asked = w.game.made(globals.baseurl).size();
    w.game.advance(5000);
    // Checks that the screen is still the one meant. Otherwise the count would say nothing about
    // it.
    EXPECT_EQ(w.game.currentScene(), screen);
    EXPECT_EQ(w.game.made(globals.baseurl).size(), asked);
  }
}

}  // namespace
}  // namespace badserver
