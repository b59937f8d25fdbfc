// The sign-in screen on the headless game: the Facebook events are fired by hand and every
// game-server request is answered by the test.
#include <gmock/gmock.h>

#include <functional>

#include "log.h"
#include "picture_bytes.h"
#include "platform/scene.h"
#include "storage/storage.h"
#include "test_game.h"

using nlohmann::json;
using ::testing::HasSubstr;
using ::testing::Not;

namespace {

// The screens the sign-in leads to, for builds that do not have them.
class Elsewhere final : public platform::Scene {};

// Registers the empty scene only while the name is still free, so a build that has the real screen
// keeps it and repeated calls from later cases add nothing.
void ensureScene(const std::string& name) {
  if (!platform::sceneRegistered(name))
    platform::registerScene(name, [] { return std::make_unique<Elsewhere>(); });
}

// The id 1001 comes back in the lookup path, players/findbyfb/1001. The lookup sends first_name,
// not the full name, as its name field.
json meReply() {
  return {{"id", "1001"},
          {"name", "Alice Archer"},
          {"first_name", "Alice"},
          {"email", "alice@test.quillora.example"}};
}

// Gives a complete record whose image and accepted terms take the shortest way to the menu.
// Overrides replace whole top-level fields: {"image", ""} changes only the image. An override of
// nullptr stores a null and does not remove the field, so cases that need it absent erase it
// afterwards.
json playerRecord(const json& overrides = json::object()) {
  json record = {{"id", "7"},
                 {"fbid", "1001"},
                 {"termsagreed", 1},
                 {"image", "uploads/7/me.jpg"},
                 {"installid", "install-7"},
                 {"blobid", "blob-7"},
                 {"devicetoken", ""},
                 {"platform", 1}};
  record.update(overrides);
  return record;
}

// One engine lives at a time, so every case builds its own game.
struct SignIn {
  // The scene names are registered before the game is built, so the sign-in has somewhere to go.
  // Building the game is enough to start the Facebook login; no case has to ask for it.
  SignIn() {
    ensureScene("scene_menu");
    ensureScene("scene_termsfirst");
    game.emplace();
  }

  // Lists the Graph requests so far, oldest first: in a normal run index 0 is "me/" and index 1 is
  // "me/friends". The result is a copy, so call again after firing an event.
  std::vector<platform::ScriptedFacebook::Call> graphRequests() {
    return game->facebook().callsOf("request");
  }

  // Facebook sign-in up to the player lookup.
  void signIn(const json& me = meReply()) {
    // The order matters: the session event brings the token and makes the screen send "me/", and
    // the next line answers that request.
    game->facebook().fireSession("login", "token-1");
    game->facebook().fireRequest(me.dump());
  }

  // Up to the friends request.
  void lookUp(const json& record = playerRecord()) {
    // The lookup request exists only once the "me" reply has been handled, so signIn() has to run
    // before there is anything to reply to.
    signIn();
    game->reply("players/findbyfb/1001", 200, {{"error", false}, {"items", record}});
  }

  // Needs lookUp() first, because the friends request follows the player record. The step of zero
  // lets the game act on the reply without moving the clock towards the retry offer.
  void friends(const json& data = json::array()) {
    game->facebook().fireRequest(json{{"data", data}}.dump());
    game->advance(0);
  }

  // Optional so that the constructor can register the scenes before the game is built. It ends
  // with its SignIn, so in the table cases each pass destroys its game before the next pass builds
  // one.
  std::optional<TestGame> game;
};

// The login call is already recorded when the constructor returns, and no Graph request may go out
// until the session event delivers the token.
TEST(FbLogin, SignsInWithTheAppIdAndBothPermissions) {
  SignIn s;
  const auto logins = s.game->facebook().callsOf("login");
  ASSERT_EQ(logins.size(), 1u);
  EXPECT_EQ(logins[0].target, s.game->settings().fbAppId);
  // Comparing vectors checks the order as well as the names. The extra parentheses keep the comma
  // inside the braces from splitting the macro's arguments.
  EXPECT_EQ(logins[0].permissions, (std::vector<std::string>{"user_friends", "email"}));
  EXPECT_TRUE(s.game->shows("Loading..."));

  s.game->facebook().fireSession("login", "token-1");
  EXPECT_EQ(globals.access_token, "token-1");
  ASSERT_EQ(s.graphRequests().size(), 1u);
  EXPECT_EQ(s.graphRequests()[0].target, "me/");
  EXPECT_EQ(s.graphRequests()[0].method, "GET");
}

// Counts only visible direct children of the view, so hidden ones may exist. The pointers are
// borrowed from the view and are used while the screen is still up.
TEST(FbLogin, TheMessageIsAllTheScreenShows) {
  SignIn s;
  std::vector<platform::DisplayObject*> shown;
  for (const auto& child : s.game->engine().scenes().current()->view().children())
    if (child->visible()) shown.push_back(child.get());
  ASSERT_EQ(shown.size(), 1u);
  auto* message = dynamic_cast<platform::Text*>(shown[0]);
  // The cast gives null if the one visible child is not a text, so this stops the case before the
  // pointer is used.
  ASSERT_TRUE(message);
  EXPECT_EQ(message->text(), "Loading...");
  EXPECT_EQ(message->y(), 200);  // 40 points above the middle
  EXPECT_EQ(message->style().size, 18);
}

// The error flag weighs more than the phase: loginCancelled shows the permissions message without
// it, but leaves "Loading..." with it. A loginFailed without the flag also changes nothing; with
// the flag it is covered by AnUnreachableServiceOffersTryAgainAtOnce.
TEST(FbLogin, SessionEventsThatEndTheSignInOrChangeNothing) {
  struct Case {
    std::string phase;
    bool isError;
    std::string shown;
  };
  const Case cases[] = {
      {"loginCancelled", false,
       "Quillora needs Facebook permissions. Please close the app and start again."},
      {"logout", false, "Login has failed, please close the app and try again."},
      {"login", true, "Loading..."},
      {"loginCancelled", true, "Loading..."},
      {"loginFailed", false, "Loading..."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.phase + (c.isError ? " with error" : ""));
    SignIn f;
    TestGame& fresh = *f.game;
    // A token is passed in every row, so the lack of a request comes from the phase and the flag,
    // not from a missing token.
    fresh.facebook().fireSession(c.phase, "token-1", c.isError);
    EXPECT_TRUE(fresh.shows(c.shown));
    EXPECT_TRUE(fresh.facebook().callsOf("request").empty());
    // A finished sign-in offers no retry, however long it shows.
    if (c.shown != "Loading...") {
      // 60000 is three times the wait of 20000 after which a stalled sign-in offers a retry. The
      // "Loading..." rows are left out because they are still waiting and may offer it.
      fresh.advance(60000);
      EXPECT_FALSE(fresh.shows("Try again"));
    }
  }
}

// One sign-in takes all five replies in turn: empty, not JSON, an array instead of an object, an
// object without an id, and an empty id. None may start the lookup or change the message.
TEST(FbLogin, RepliesWithoutAnIdAreDropped) {
  SignIn s;
  s.game->facebook().fireSession("login", "token-1");
  for (const std::string reply : {"", "not json", "[1]", R"({"name":"Alice"})", R"({"id":""})"}) {
    SCOPED_TRACE(reply);
    // The flag is true only for the empty reply. The other four arrive without it, so their
    // content alone has to get them dropped.
    s.game->facebook().fireRequest(reply, reply.empty());
    EXPECT_TRUE(s.game->made("players/findbyfb").empty());
    EXPECT_TRUE(s.game->shows("Loading..."));
  }
}

TEST(FbLogin, LookupSendsTheFacebookFieldsOrEmptyOnes) {
  struct Case {
    json me;
    std::string name, email;
  };
  // The second row has only an id, and its name and email are still sent, as empty fields. The
  // third row needs escaping: a bare & would end the name field early and a bare + would be read
  // as a space, so "A&B=C+D" must become "A%26B%3DC%2BD".
  const Case cases[] = {
      {meReply(), "Alice", "alice%40test.quillora.example"},
      {{{"id", "1001"}}, "", ""},
      {{{"id", "1001"}, {"first_name", "A&B=C+D"}, {"email", "a+b@x"}},
       "A%26B%3DC%2BD",
       "a%2Bb%40x"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.me.dump());
    SignIn f;
    TestGame& fresh = *f.game;
    // Set before the "me" reply, because that reply is what sends the lookup with the device token
    // in its body.
    globals.deviceToken = "device-9";
    fresh.facebook().fireSession("login", "token-1");
    fresh.facebook().fireRequest(c.me.dump());
    auto lookup = fresh.open("players/findbyfb/1001");
    ASSERT_TRUE(lookup);
    EXPECT_EQ(lookup->method, "POST");
    // The body is compared as one string, so the order of the fields counts too. The install id is
    // taken from globals because this case sets no fixed one.
    EXPECT_EQ(lookup->body, "name=" + c.name + "&email=" + c.email +
                                "&fbid=1001&devicetoken=device-9&platform=1&installid=" +
                                globals.installid + "&locale=1&fbtoken=token-1");
    EXPECT_EQ(globals.fbid, "1001");
    // The username is the Facebook id, not the name from the reply.
    EXPECT_EQ(globals.username, "1001");
  }
}

// The reply succeeds with status 200 but items is an empty array, so the status alone must not
// count as a found player. No header, player id or friends request may come of it.
TEST(FbLogin, ALookupWithoutAPlayerRecordIsDropped) {
  SignIn s;
  s.signIn();
  s.game->reply("players/findbyfb/1001", 200, {{"items", json::array()}});
  EXPECT_TRUE(s.game->shows("Loading..."));
  EXPECT_EQ(s.graphRequests().size(), 1u);  // only "me/": no friends request
  EXPECT_FALSE(globals.authheads->contains("blobid"));
  EXPECT_EQ(globals.player_id, "");
}

TEST(FbLogin, ThePlayerRecordFillsTheSessionAndTheHeaders) {
  verboseLog = true;  // the trace, which still names no secret
  // Capturing starts before the game is built because the login runs during construction; started
  // later, it would miss "CALLING FACEBOOK LOGIN".
  testing::internal::CaptureStdout();
  SignIn s;
  s.lookUp();
  const std::string log = testing::internal::GetCapturedStdout();
  // Switched back for the cases that follow. No ASSERT stands between the two settings, since its
  // early return would leave the trace on.
  verboseLog = false;
  EXPECT_EQ(globals.player_id, "7");
  EXPECT_EQ(globals.termsagreed, 1);
  EXPECT_EQ(globals.playerimage, "uploads/7/me.jpg");
  // The record's install id replaces the one the game held before, and the save data below must
  // carry the same value.
  EXPECT_EQ(globals.installid, "install-7");
  EXPECT_EQ(globals.blobid, "blob-7");
  EXPECT_EQ(globals.authheads->at("blobid"), "blob-7");
  EXPECT_EQ(globals.authheads->at("fbtoken"), "token-1");

  ASSERT_EQ(s.graphRequests().size(), 2u);
  EXPECT_EQ(s.graphRequests()[1].target, "me/friends");
  EXPECT_EQ(s.graphRequests()[1].params,
            (platform::FacebookParams{{"fields", "name,first_name,picture"}}));

  EXPECT_THAT(log, HasSubstr("CALLING FACEBOOK LOGIN"));
  EXPECT_THAT(log, HasSubstr("FETCH PLAYER INFO"));
  EXPECT_THAT(log, HasSubstr("NOW FETCHING FRIENDS"));
  EXPECT_THAT(log, Not(HasSubstr("blob-7")));
  EXPECT_THAT(log, Not(HasSubstr("token-1")));

  auto saved = readSaveData();
  ASSERT_TRUE(saved);
  // The whole object is compared, so an additional key, such as the blobid or the token, would
  // fail the case as surely as a missing one.
  EXPECT_EQ(*saved, (json{{"player_id", "7"}, {"installid", "install-7"}, {"fbid", "1001"}}));
}

// An update is due unless both values match. Platform "1" as a string equals 1, so the second row
// sends nothing, while {"device-9", 0} has the right token and still needs an update because the
// platform differs.
TEST(FbLogin, TheTokenIsUpdatedOnlyWhenItOrThePlatformDiffers) {
  struct Case {
    json devicetoken, platform;
    bool update;
  };
  const Case cases[] = {
      {"device-9", 1, false}, {"device-9", "1", false},
      {"other", 1, true},     {"device-9", 0, true},
      {"", 1, true},          {"device-9", nullptr, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.devicetoken.dump() + " " + c.platform.dump());
    SignIn f;
    TestGame& fresh = *f.game;
    globals.deviceToken = "device-9";
    fresh.facebook().fireSession("login", "token-1");
    fresh.facebook().fireRequest(meReply().dump());
    json record = playerRecord({{"devicetoken", c.devicetoken}, {"platform", c.platform}});
    // The null row stands for a record without the field, so the null is taken out again before
    // the reply is sent.
    if (c.platform.is_null()) record.erase("platform");
    fresh.reply("players/findbyfb/1001", 200, {{"error", false}, {"items", record}});
    auto update = fresh.open("players/updatetoken/7");
    EXPECT_EQ(update.has_value(), c.update);
    // Rows that expect no update end here, because the optional is empty and the checks below read
    // through it. If an expected update is absent, the line above has already failed.
    if (!update) continue;
    EXPECT_EQ(update->method, "POST");
    EXPECT_EQ(update->body, "token=device-9&platform=1");
    // The header comes from the record in the same reply, so the session headers must be filled
    // before the update is sent.
    EXPECT_EQ(update->headers.at("blobid"), "blob-7");
  }
}

// The default record has an image. The friends reply is played too, so the whole sign-in has run
// before the absence of download, upload and setimage is checked.
TEST(FbLogin, APlayerWithAPictureGetsNoProfilePicture) {
  SignIn s;
  s.lookUp();
  s.friends();
  EXPECT_TRUE(s.game->made("picture?type=large").empty());
  EXPECT_TRUE(s.game->made("usercontents").empty());
  EXPECT_TRUE(s.game->made("players/setimage").empty());
}

// Follows the chain for an empty and for an absent image alike: the record starts the download,
// the finished download starts the upload, and the link in the upload's reply is stored and sent
// to setimage.
TEST(FbLogin, APlayerWithoutAPictureGetsTheProfilePicture) {
  for (const bool absent : {false, true}) {
    SCOPED_TRACE(absent ? "no image field" : "empty image");
    SignIn f;
    TestGame& fresh = *f.game;
    fresh.facebook().fireSession("login", "token-1");
    fresh.facebook().fireRequest(meReply().dump());
    json record = playerRecord({{"image", ""}});
    if (absent) record.erase("image");
    fresh.reply("players/findbyfb/1001", 200, {{"error", false}, {"items", record}});

    auto download = fresh.open("1001/picture?type=large");
    ASSERT_TRUE(download);
    EXPECT_EQ(download->url, fresh.settings().graphBase + "1001/picture?type=large");
    EXPECT_TRUE(download->isDownload);
    EXPECT_EQ(download->fileName, "myfbpic.jpg");
    // The session headers are already filled at this point, so this checks that the blobid and the
    // token do not travel with the picture request.
    EXPECT_TRUE(download->headers.empty());

    // The friends reply usually comes first; the picture goes on after the screen was left.
    fresh.facebook().fireRequest(json{{"data", json::array()}}.dump());
    fresh.network().complete(download->id, 200, quillora::testing::jpegBytes(8, 8));
    fresh.advance(0);
    auto upload = fresh.open("usercontents");
    ASSERT_TRUE(upload);
    EXPECT_THAT(*upload->body, HasSubstr("filename=\"fbphoto.jpg\""));
    EXPECT_THAT(*upload->body, HasSubstr("name=\"status\"\r\n\r\n3\r\n"));
    // A blank line parts a field's headers from its value in a multipart body. Matching through
    // the closing line break pins the value to exactly 7, where a shorter match would also accept
    // 70.
    EXPECT_THAT(*upload->body, HasSubstr("name=\"byplayer_id\"\r\n\r\n7\r\n"));

    fresh.reply("usercontents", 200, {{"items", {{"link", "uploads/7/fbphoto.jpg"}}}});
    EXPECT_EQ(globals.playerimage, "uploads/7/fbphoto.jpg");
    auto setImage = fresh.open("players/setimage/7");
    ASSERT_TRUE(setImage);
    // The link goes into a form body, so each slash is sent as %2F, while globals.playerimage
    // keeps the plain form.
    EXPECT_EQ(setImage->body, "image=uploads%2F7%2Ffbphoto.jpg");
  }
}

TEST(FbLogin, AFailedPictureDownloadUploadsNothing) {
  SignIn s;
  // A picture left from an earlier run must not go up as this player's.
  ASSERT_TRUE(services.files->writeAtomic("myfbpic.jpg", platform::Folder::Temporary, "old"));
  // The leftover file has the download's own name and must be in place before this line, which
  // starts the download. A screen that looked only for the file, and not at the result of the
  // request, would upload "old".
  s.lookUp(playerRecord({{"image", ""}}));
  s.game->failRequest("picture?type=large");
  EXPECT_TRUE(s.game->made("usercontents").empty());
}

// Terms given as 1 or "1" lead to the menu; 0 or an absent field leads to the terms screen, so a
// player without the field is treated as not having agreed.
TEST(FbLogin, TheFriendsReplyLeadsToTheMenuOrTheTerms) {
  struct Case {
    json termsagreed;
    std::string next;
  };
  const Case cases[] = {{1, "scene_menu"},
                        {"1", "scene_menu"},
                        {0, "scene_termsfirst"},
                        {nullptr, "scene_termsfirst"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.termsagreed.dump());
    SignIn f;
    TestGame& fresh = *f.game;
    fresh.facebook().fireSession("login", "token-1");
    fresh.facebook().fireRequest(meReply().dump());
    json record = playerRecord({{"termsagreed", c.termsagreed}});
    if (c.termsagreed.is_null()) record.erase("termsagreed");
    fresh.reply("players/findbyfb/1001", 200, {{"error", false}, {"items", record}});
    // The record alone must not leave the screen; the move waits for the friends reply, even
    // though the terms are already known.
    EXPECT_EQ(fresh.currentScene(), "scene_fblogin");
    fresh.facebook().fireRequest(json{{"data", json::array()}}.dump());
    fresh.advance(0);
    EXPECT_EQ(fresh.currentScene(), c.next);
  }
}

// The ids 3, 2, 4 and the names Carol, Bob, Dave are in neither rising nor falling order, so
// sorting by either would show. Bob has no picture and Dave no first_name: such fields become
// empty strings and the entries stay in the list.
TEST(FbLogin, TheFriendsListKeepsTheReplysEntriesInOrder) {
  SignIn s;
  s.lookUp();
  s.friends({{{"id", "3"},
              {"first_name", "Carol"},
              {"name", "Carol Carter"},
              {"picture", {{"data", {{"url", "https://127.0.0.1/graph/3/picture"}}}}},
              {"installed", true}},
             {{"id", "2"}, {"first_name", "Bob"}, {"name", "Bob Baker"}},
             {{"id", "4"}, {"name", "Dave Dawson"}, {"installed", false}}});
  ASSERT_TRUE(globals.friendslist);
  const auto& list = *globals.friendslist;
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[0].id, "3");
  EXPECT_EQ(list[0].firstname, "Carol");
  EXPECT_EQ(list[0].name, "Carol Carter");
  EXPECT_EQ(list[0].photourl, "https://127.0.0.1/graph/3/picture");
  EXPECT_EQ(list[0].installed, true);
  EXPECT_EQ(list[1].id, "2");
  EXPECT_EQ(list[1].photourl, "");
  EXPECT_EQ(list[2].id, "4");
  EXPECT_EQ(list[2].firstname, "");
  EXPECT_EQ(list[2].installed, false);
  EXPECT_EQ(s.game->currentScene(), "scene_menu");
}

TEST(FbLogin, EventsAfterTheScreenWasLeftAreIgnored) {
  SignIn s;
  s.lookUp(playerRecord({{"termsagreed", 0}}));
  s.friends();
  ASSERT_EQ(s.game->currentScene(), "scene_termsfirst");
  // Changed so that a late reply, if it were handled, would show twice: agreed terms would lead to
  // the menu, and friend 9 would make the empty list non-empty.
  globals.termsagreed = 1;
  s.game->facebook().fireRequest(json{{"data", json::array({{{"id", "9"}}})}}.dump());
  s.game->advance(0);
  EXPECT_EQ(s.game->currentScene(), "scene_termsfirst");
  EXPECT_TRUE(globals.friendslist->empty());
}

// Pins the limit from both sides: nothing at 19999, the offer at 20000. The login count then
// reaches 2, one from building the game and one from the tap.
TEST(FbLogin, AStalledSignInOffersTryAgain) {
  SignIn s;
  s.game->advance(19999);
  EXPECT_FALSE(s.game->shows("Try again"));
  s.game->advance(1);
  EXPECT_TRUE(s.game->shows("Try again"));
  EXPECT_TRUE(s.game->shows("taking too long", true));

  ASSERT_TRUE(s.game->tap("Try again"));
  EXPECT_EQ(s.game->facebook().callsOf("login").size(), 2u);
  EXPECT_TRUE(s.game->shows("Loading..."));
  EXPECT_FALSE(s.game->shows("Try again"));

  // The second go runs the whole way.
  s.lookUp();
  s.friends();
  EXPECT_EQ(s.game->currentScene(), "scene_menu");
}

// A service that cannot be reached is known at once: the retry is offered then, not after the
// stall's wait, and it runs the whole way. A server on this machine (the desktop's own) is named
// on the game's paper with what to do; a server far away leaves the player's connection to check.
TEST(FbLogin, AnUnreachableServiceOffersTryAgainAtOnce) {
  struct Case {
    const char* what;
    std::string baseurl;
    std::function<void(SignIn&)> fail;
    std::string says;
    bool onPaper;
  };
  // The lookup can fail only after it was sent, so the Facebook part has to succeed first.
  const auto failLookup = [](SignIn& s) {
    s.signIn();
    s.game->failRequest("players/findbyfb/1001");
  };
  // An empty baseurl keeps the address the game came up with, which is on 127.0.0.1. The last two
  // rows fail in the same way and differ only in the host, so the host alone decides between the
  // paper and the plain message.
  const Case cases[] = {
      {"the sign-in service on this machine", "",
       [](SignIn& s) { s.game->facebook().fireSession("loginFailed", "", true); },
       "The game server cannot be reached\n\nQuillora tried https://127.0.0.1:8443/graph/. Start "
       "the server with scripts/play, or check --server.",
       true},
      {"the game server on this machine", "", failLookup,
       "The game server cannot be reached\n\nQuillora tried https://127.0.0.1:8443/api/v1/. Start "
       "the server with scripts/play, or check --server.",
       true},
      {"a game server far away", "https://game.example/api/v1/", failLookup,
       "Quillora cannot reach the game server. Please check the connection and try again.", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SignIn s;
    // Replaced before c.fail sends the lookup, so both the request and the choice of message see
    // the far address.
    if (!c.baseurl.empty()) globals.baseurl = c.baseurl;
    // Bound to the sign-in scene's view, not to whichever scene is current later, so paperShows is
    // last called before friends() leads to the menu.
    auto& view = s.game->engine().scenes().current()->view();
    const auto paperShows = [&] {
      for (const auto& child : view.children())
        if (child->visible() && dynamic_cast<platform::Image*>(child.get())) return true;
      return false;
    };
    c.fail(s);
    // No time passes, so the offer has to come from the failure itself and not from the wait of
    // 20000.
    s.game->advance(0);
    EXPECT_TRUE(s.game->shows("Try again"));
    EXPECT_TRUE(s.game->shows(c.says));
    EXPECT_EQ(paperShows(), c.onPaper);
    // y grows downwards, so the message's lower edge must lie above the button's top; a long
    // message must not run into "Try again".
    EXPECT_LT(s.game->app().ui().find(c.says)->contentBounds().bottom(),
              s.game->app().ui().find("Try again")->contentBounds().y);
    EXPECT_EQ(globals.player_id, "");

    ASSERT_TRUE(s.game->tap("Try again"));
    EXPECT_TRUE(s.game->shows("Loading..."));
    EXPECT_FALSE(s.game->shows("Try again"));
    EXPECT_FALSE(paperShows());
    s.lookUp();
    s.friends();
    EXPECT_EQ(s.game->currentScene(), "scene_menu");
  }
}

// Were there a single wait, the second 15000 would bring it to 30000, past the limit of 20000. The
// lookup is sent at 30000 in total, so the offer is due at 50000, which the steps of 15000 and
// 5000 reach.
TEST(FbLogin, EachStepRestartsTheWait) {
  SignIn s;
  s.game->advance(15000);
  s.game->facebook().fireSession("login", "token-1");
  s.game->advance(15000);
  EXPECT_FALSE(s.game->shows("Try again"));
  s.game->facebook().fireRequest(meReply().dump());
  s.game->advance(15000);
  EXPECT_FALSE(s.game->shows("Try again"));
  s.game->advance(5000);  // the lookup got no reply
  EXPECT_TRUE(s.game->shows("Try again"));

  // A late reply still counts as progress and takes the offer away.
  s.game->reply("players/findbyfb/1001", 200, {{"error", false}, {"items", playerRecord()}});
  EXPECT_FALSE(s.game->shows("Try again"));
  EXPECT_TRUE(s.game->shows("Loading..."));
}

// "Try again" while the first lookup is out: only the newest attempt acts, so the player gets
// one picture, one upload and one friends request, and a repeated "me" reply starts nothing.
TEST(FbLogin, OnlyTheLatestAttemptActs) {
  SignIn s;
  s.signIn();
  // Reaches the limit while the first lookup is still unanswered, which brings up the button and
  // leaves an old request that could compete with the new one.
  s.game->advance(20000);
  ASSERT_TRUE(s.game->tap("Try again"));
  s.signIn();
  // Two lookups were made in all, but only one may still be open, so the reply below can reach
  // only the newest attempt.
  EXPECT_EQ(s.game->made("players/findbyfb/1001").size(), 2u);
  ASSERT_EQ(s.game->network().open().size(), 1u);  // the first lookup was dropped

  s.game->reply("players/findbyfb/1001", 200,
                {{"error", false}, {"items", playerRecord({{"image", ""}})}});
  s.game->facebook().fireRequest(meReply().dump());  // a late answer to the first go
  s.game->advance(0);
  EXPECT_EQ(s.game->made("players/findbyfb/1001").size(), 2u);
  EXPECT_EQ(s.game->made("/picture").size(), 1u);
  int friendRequests = 0;
  // The comparison adds 1 for a match and 0 otherwise, so the "me/" requests of both attempts are
  // not counted.
  for (const auto& call : s.graphRequests()) friendRequests += call.target == "me/friends";
  EXPECT_EQ(friendRequests, 1);
}

// A reply that does not hold a whole player leaves the saved identity as it was.
TEST(FbLogin, ABadPlayerRecordKeepsTheSavedIdentity) {
  // Each row spoils one thing: an error flag beside a good record, a null id, an install id of the
  // wrong type, and an empty fbid. The record has to be checked as a whole before any of it is
  // stored.
  const json bad[] = {
      {{"error", true}, {"items", playerRecord()}},
      {{"items", playerRecord({{"id", nullptr}})}},
      {{"items", playerRecord({{"installid", json::array({1, 2})}})}},
      {{"items", playerRecord({{"fbid", ""}})}},
  };
  for (const auto& reply : bad) {
    SCOPED_TRACE(reply.dump());
    SignIn s;
    // Read after the game is built, so anything written at startup is part of the comparison and
    // only the reply's effect can make a difference.
    const auto before = services.files->read("savedata", platform::Folder::Documents);
    s.signIn();
    s.game->reply("players/findbyfb/1001", 200, reply);
    EXPECT_EQ(services.files->read("savedata", platform::Folder::Documents), before);
    EXPECT_EQ(globals.player_id, "");
    EXPECT_TRUE(s.game->shows("Loading..."));
    EXPECT_TRUE(s.graphRequests().size() == 1u);  // only the "me" request
  }
}

}  // namespace
