// The desktop Facebook plug-in against a scripted network: the sign-in sheet, the named test
// user, a given token, and Graph requests.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "platform/facebook.h"
#include "platform/testing.h"
#include "platform/text_field.h"

using namespace platform;
using nlohmann::json;

namespace {

// It ends in a slash, so a test joins a path straight on, as in kGraph + "me/feed".
constexpr const char* kGraph = "https://127.0.0.1:8443/graph/";

// A brace list becomes a JSON object when its elements are all pairs that start with a string, and
// an array otherwise. So this is {"data":[{...},{...}]}, the shape of a good listing.
const json kUsers = {
    {"data",
     {{{"short_name", "alice"}, {"name", "Alice Archer"}, {"access_token", "tok-a"}},
      {{"short_name", "bob"}, {"name", "Bob Baker"}, {"access_token", "tok-b"}}}}};

// Tests share this set-up: make() builds a plug-in, answer() plays the server, and events collects
// what the listener hears. The app with its network, timers and store lasts for the whole test,
// while make() may be called again to stand for another launch. Nothing here empties events
// between launches, so tests that loop clear it themselves.
class DesktopFacebookTest : public ::testing::Test {
 protected:
  // The Graph address, app token and timer hook are overwritten whatever the caller passed; the
  // other fields of config go through as given. A second call builds the new plug-in before the
  // assignment destroys the old one.
  void make(DesktopFacebookConfig config = {}) {
    config.graphBase = kGraph;
    config.appToken = "app-1|secret-1";
    // Delays run on the engine's timers, so delayed work waits until the test calls app.advance().
    config.after = [this](int ms, std::function<void()> fn) {
      app.engine().timers().after(ms, std::move(fn));
    };
    facebook = makeDesktopFacebook(app.network(), app.engine().stage(), config);
    facebook->setListener([this](const FacebookEvent& e) { events.push_back(e); });
  }

  // The one open request, answered.
  RecordedRequest answer(int status, const std::string& body) {
    auto open = app.network().open();
    // An ASSERT would not compile here, because it returns nothing and this function returns a
    // value. Hence the EXPECT, and the separate way out below before open[0] is touched.
    EXPECT_EQ(open.size(), 1u);
    if (open.empty()) return {};
    app.network().complete(open[0].id, status, body);
    // No time passes, but work that is already due gets its turn before the test looks at the
    // events or the screen.
    app.advance(0);
    return open[0];
  }

  // Declared first and so destroyed last: the plug-in was handed this app's network and stage and
  // must go before them.
  HeadlessApp app;
  std::unique_ptr<Facebook> facebook;
  std::vector<FacebookEvent> events;
};

TEST_F(DesktopFacebookTest, TheSheetListsTheTestUsersAndSignsInTheOneChosen) {
  make();
  facebook->login("app-1", {"user_friends", "email"});
  EXPECT_TRUE(app.shows("Loading test users..."));
  const auto listing = answer(200, kUsers.dump());
  EXPECT_EQ(listing.url, std::string(kGraph) + "dev/test-users");
  // Nobody is signed in at this point, so the listing is asked for with the app's token and not a
  // player's.
  EXPECT_EQ(listing.headers.at("Authorization"), "Bearer app-1|secret-1");

  ASSERT_TRUE(app.tap("Continue as Bob Baker"));
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].type, "session");
  EXPECT_EQ(events[0].phase, "login");
  EXPECT_EQ(events[0].token, "tok-b");
  EXPECT_FALSE(events[0].isError);
  // The other user's button is gone too, which shows that the sheet closed on sign-in.
  EXPECT_FALSE(app.shows("Continue as Alice Archer"));
}

// Cancelling has a phase of its own and is not an error, so a listener can tell it from a failed
// sign-in.
TEST_F(DesktopFacebookTest, CancelReportsItAndClosesTheSheet) {
  make();
  facebook->login("app-1", {});
  answer(200, kUsers.dump());
  ASSERT_TRUE(app.tap("Cancel"));
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].phase, "loginCancelled");
  EXPECT_FALSE(events[0].isError);
  EXPECT_FALSE(app.shows("Continue as Bob Baker"));
}

TEST_F(DesktopFacebookTest, AFailedListingSaysSoAndCanBeRetried) {
  // The -1 means the request fails without a reply. The 400 is a refusal, and the 200 comes with
  // "[]", valid JSON that holds no "data", so a good status alone does not make a listing.
  for (const int status : {-1, 400, 200}) {
    SCOPED_TRACE(status);
    events.clear();
    make();
    facebook->login("app-1", {});
    auto open = app.network().open();
    ASSERT_EQ(open.size(), 1u);
    status < 0 ? app.network().fail(open[0].id)
               : app.network().complete(open[0].id, status, status == 200 ? "[]" : "{}");
    app.advance(0);
    EXPECT_TRUE(app.shows("The sign-in service could not be reached."));
    ASSERT_TRUE(app.tap("Retry"));
    answer(200, kUsers.dump());
    EXPECT_TRUE(app.shows("Continue as Alice Archer"));
    // Neither the failure nor the retry is reported to the listener: the sheet is still up and the
    // sign-in undecided.
    EXPECT_TRUE(events.empty());
  }
}

// A listing of the wrong shape, too deep, or with fields of the wrong type is refused or skips
// those users, and every request to the stand-in gives up in time.
TEST_F(DesktopFacebookTest, BadListingsAreRefusedAndEveryRequestHasTimeOuts) {
  // Well-formed JSON, 100000 arrays deep, so it has to be refused for its depth and not for its
  // syntax.
  const std::string deep = std::string(100000, '[') + std::string(100000, ']');
  for (const std::string& bad : {R"({"data":)" + deep + "}", std::string(R"({"data":{"a":1}})")}) {
    make();
    facebook->login("app-1", {});
    const auto listing = answer(200, bad);
    EXPECT_EQ(listing.timeoutSeconds, 20);
    EXPECT_EQ(listing.connectTimeoutSeconds, 10);
    EXPECT_TRUE(app.shows("The sign-in service could not be reached."));
  }
  make();
  facebook->login("app-1", {});
  // The first user has a number, an array and an object where strings belong. Only that entry is
  // dropped; Bob beside it is still offered.
  answer(200, R"({"data":[{"short_name":5,"name":["x"],"access_token":{"t":1}},
                          {"short_name":"bob","name":"Bob Baker","access_token":"tok-b"}]})");
  EXPECT_TRUE(app.shows("Continue as Bob Baker"));
}

// The name is looked up in the same listing the sheet uses, but quietly. A match signs in with
// that user's token, a failed request ends in loginFailed, and only a name that is not in the
// listing brings up the sheet.
TEST_F(DesktopFacebookTest, ANamedTestUserSignsInWithoutTheSheet) {
  struct Case {
    std::string user;
    int status;
    std::string phase, token;
    bool sheet;
  };
  const Case cases[] = {
      {"alice", 200, "login", "tok-a", false},
      {"zed", 200, "", "", true},  // unknown: the sheet lets the person choose
      {"alice", 500, "loginFailed", "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.user + " " + std::to_string(c.status));
    events.clear();
    make({.testUser = c.user});
    facebook->login("app-1", {});
    EXPECT_FALSE(app.shows("Loading test users..."));
    answer(c.status, kUsers.dump());
    // For "zed" the first reply only showed that there is no such user. The sheet then asks for
    // the listing itself, so a second request has to be answered.
    if (c.sheet) answer(200, kUsers.dump());
    EXPECT_EQ(app.shows("Continue as Alice Archer"), c.sheet);
    if (c.phase.empty()) {
      EXPECT_TRUE(events.empty());
      continue;
    }
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].phase, c.phase);
    EXPECT_EQ(events[0].token, c.token);
    // Rows with an empty phase have left the loop body by now, so what remains is either "login"
    // or an error.
    EXPECT_EQ(events[0].isError, c.phase != "login");
  }
}

// The profile keeps its player, as a phone keeps its Facebook session: after the first sign-in
// no sheet; --fb-user changes the player, --sign-out lets the sheet ask again.
TEST_F(DesktopFacebookTest, TheProfileKeepsItsPlayerUntilToldOtherwise) {
  // The store belongs to the app and not to the plug-in, so what one launch keeps is there for the
  // next one.
  KeyValueStore& store = app.engine().store();
  std::vector<std::string> names;
  // The config is taken by value, so filling in keep and onSignedIn leaves the table's rows as
  // they were.
  auto launch = [&](DesktopFacebookConfig config) {
    events.clear();
    config.keep = &store;
    config.onSignedIn = [&](const std::string& name) { names.push_back(name); };
    make(config);
    facebook->login("app-1", {});
  };

  launch({});
  answer(200, kUsers.dump());
  ASSERT_TRUE(app.tap("Continue as Bob Baker"));
  EXPECT_EQ(names, std::vector<std::string>{"Bob Baker"});

  struct Case {
    const char* launch;
    DesktopFacebookConfig config;
    bool sheet;
    std::string token;  // "" : the sheet waits for a choice
  };
  // The order of the rows matters, since each launch starts from what the one before left in the
  // store. Bob was chosen above, so the first row gives tok-b; naming alice replaces him, so the
  // plain launch after it gives tok-a; signing out then forgets her.
  const Case cases[] = {
      {"the next launch", {}, false, "tok-b"},
      {"--fb-user alice", {.testUser = "alice"}, false, "tok-a"},
      {"then plainly again", {}, false, "tok-a"},
      {"--sign-out", {.signOut = true}, true, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.launch);
    launch(c.config);
    // A kept or named player is looked up without a word on the screen. The listing is still
    // requested in all four rows, which is why answer() follows whatever the row.
    EXPECT_EQ(app.shows("Loading test users..."), c.sheet);
    answer(200, kUsers.dump());
    EXPECT_EQ(app.shows("Continue as Alice Archer"), c.sheet);
    if (c.token.empty()) {
      EXPECT_TRUE(events.empty());
    } else {
      ASSERT_EQ(events.size(), 1u);
      EXPECT_EQ(events[0].token, c.token);
    }
  }
  // Signing out removed the key, and nobody was chosen on the sheet since, so nothing has written
  // it again.
  EXPECT_FALSE(store.get("desktop_fb_user"));

  // A kept player the Graph no longer has: the sheet lets the person choose again.
  store.set("desktop_fb_user", "zed");
  launch({});
  // As with an unknown named user, the first reply fails to find "zed" and the second fills the
  // sheet.
  answer(200, kUsers.dump());
  answer(200, kUsers.dump());
  EXPECT_TRUE(app.shows("Continue as Alice Archer"));
  EXPECT_TRUE(events.empty());
}

// A player of the server's own sign-in service: "Create a player" or "Sign in" with a name and a
// password typed into the sheet, the server's words when it refuses, and the profile keeping the
// player's token, which is asked about at the next launch.
TEST_F(DesktopFacebookTest, APlayerIsMadeOrSignsInWithANameAndAPassword) {
  KeyValueStore& store = app.engine().store();
  std::vector<std::string> names;
  make({.keep = &store, .onSignedIn = [&](const std::string& name) { names.push_back(name); }});
  facebook->login("app-1", {});
  EXPECT_TRUE(app.shows("Loading test users..."));
  // A server with a secret of its own lists no test users, and is there all the same.
  answer(400, R"({"error":{"message":"Invalid OAuth access token.","code":190}})");
  EXPECT_FALSE(app.shows("The sign-in service could not be reached."));
  ASSERT_TRUE(app.tap("Create a player"));
  // No field is tapped first: the form opens with the name field ready for typing.
  app.ui().type("Zoë");
  app.key("return");  // on to the password
  app.ui().type("seven oak lanterns");
  // The same words label the button that opened the form and the one that sends it; this tap
  // sends.
  ASSERT_TRUE(app.tap("Create a player"));
  EXPECT_TRUE(app.shows("Making your player..."));
  auto made = answer(400, R"({"error":{"message":"That name is taken","code":100}})");
  EXPECT_EQ(made.url, std::string(kGraph) + "accounts");
  EXPECT_EQ(made.method, "POST");
  // The form is percent-encoded byte by byte: ë is the two UTF-8 bytes C3 AB, and a space becomes
  // %20, not a plus sign.
  EXPECT_EQ(made.body, "name=Zo%C3%AB&password=seven%20oak%20lanterns");
  EXPECT_FALSE(made.headers.contains("Authorization"));
  EXPECT_TRUE(app.shows("That name is taken"));
  EXPECT_FALSE(app.shows("seven oak lanterns", true));  // a password shows as dots

  // Back, and sign in instead: a wrong password is said so and typed again.
  ASSERT_TRUE(app.tap("Back"));
  ASSERT_TRUE(app.tap("Sign in"));
  // The first tap opened the form and this one sends it empty. That is caught on the sheet itself,
  // so no request goes out.
  ASSERT_TRUE(app.tap("Sign in"));  // nothing typed yet
  EXPECT_TRUE(app.shows("Type your player's name."));
  EXPECT_TRUE(app.network().open().empty());
  app.ui().type("Zoë");
  app.key("return");
  app.ui().type("not it at all");
  app.key("return");  // Return in the last field signs in
  auto wrong = answer(401, R"({"error":{"message":"Wrong name or password","code":190}})");
  EXPECT_EQ(wrong.url, std::string(kGraph) + "accounts/signin");
  EXPECT_TRUE(app.shows("Wrong name or password"));
  // Only the password is typed again. The body checked below starts its password with "seven", so
  // the refused text was cleared and the focus was back in that field.
  app.ui().type("seven oak lanterns");
  app.key("return");
  EXPECT_NE(answer(200, R"({"id":"100012","name":"Zoë","access_token":"tok-z"})")
                .body->find("password=seven"),
            std::string::npos);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].phase, "login");
  EXPECT_EQ(events[0].token, "tok-z");
  EXPECT_EQ(names, std::vector<std::string>{"Zoë"});
  EXPECT_FALSE(app.shows("Play Quillora"));
  // The sheet is gone, so no field of it may go on holding the keyboard.
  EXPECT_EQ(TextField::focused(), nullptr);

  // The next launch asks the sign-in service about the kept token first.
  struct Case {
    int status;
    std::string phase;
    bool sheet;
  } cases[] = {{200, "login", false}, {-1, "loginFailed", false}, {400, "", true}};
  // A token the service accepts signs in, and a service that cannot be reached gives loginFailed
  // without a sheet. A refused token brings the sheet back. The refusal comes last, so the check
  // after the loop sees the store as that round left it.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.status);
    events.clear();
    // Written afresh for each round, so that no round depends on what the one before did to the
    // store.
    store.set("desktop_account_token", "tok-z");
    make({.keep = &store});
    facebook->login("app-1", {});
    auto open = app.network().open();
    ASSERT_EQ(open.size(), 1u);
    EXPECT_EQ(open[0].url, std::string(kGraph) + "me?fields=id,name");
    EXPECT_EQ(open[0].headers.at("Authorization"), "Bearer tok-z");
    c.status < 0 ? app.network().fail(open[0].id)
                 : app.network().complete(open[0].id, c.status, R"({"id":"100012","name":"Zoë"})");
    app.advance(0);
    EXPECT_EQ(events.empty() ? "" : events[0].phase, c.phase);
    EXPECT_EQ(app.shows("Create a player"), c.sheet);
  }
  EXPECT_FALSE(store.get("desktop_account_token"));  // the refused one is forgotten
}

// The test users come while the person is typing: the form stays, and "Back" lists them.
TEST_F(DesktopFacebookTest, ATestUserListingThatComesLateLeavesTheFormAsItIs) {
  make();
  facebook->login("app-1", {});
  ASSERT_TRUE(app.tap("Create a player"));
  app.ui().type("Zo");
  answer(200, kUsers.dump());
  // The name is typed in two halves with the listing arriving in between. Had the reply rebuilt
  // the form, the "Zo" or the focus would be lost and "Zoë" could not show.
  EXPECT_TRUE(app.ui().type("ë"));
  EXPECT_FALSE(app.shows("Continue as Alice Archer"));
  EXPECT_TRUE(app.shows("Zoë"));
  // No reply is given after this tap: the users come from the listing that arrived while the form
  // was up.
  ASSERT_TRUE(app.tap("Back"));
  EXPECT_TRUE(app.shows("Continue as Alice Archer"));
  EXPECT_TRUE(events.empty());
}

TEST_F(DesktopFacebookTest, AGivenTokenSignsInLaterWithoutAsking) {
  make({.accessToken = "real-token"});
  facebook->login("app-1", {});
  EXPECT_TRUE(events.empty());  // never inside login() itself
  app.advance(0);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].phase, "login");
  EXPECT_EQ(events[0].token, "real-token");
  // A given token is taken as it is, with no request to check it.
  EXPECT_TRUE(app.network().requests().empty());

  // Signing in again with the session open reports it again.
  facebook->login("app-1", {});
  app.advance(0);
  // The events were not cleared, so this counts the first sign-in and the second.
  EXPECT_EQ(events.size(), 2u);
}

TEST_F(DesktopFacebookTest, GraphRequestsCarryTheTokenInTheHeaderAndReturnTheReplyText) {
  make({.accessToken = "real-token"});
  facebook->login("app-1", {});
  app.advance(0);
  events.clear();

  // The parameters of a GET go into the query, where each comma becomes %2C. The token stays out
  // of the address and travels in the header.
  facebook->request("me/friends", "GET", {{"fields", "name,first_name,picture"}});
  const auto get = answer(200, R"({"data":[]})");
  EXPECT_EQ(get.url, std::string(kGraph) + "me/friends?fields=name%2Cfirst_name%2Cpicture");
  EXPECT_EQ(get.headers.at("Authorization"), "Bearer real-token");
  EXPECT_EQ(get.url.find("real-token"), std::string::npos);

  // The parameters of a POST go into the body instead, and the address stays bare.
  facebook->request("me/feed", "POST", {{"link", "https://quillora.example/"}});
  const auto post = answer(400, R"({"error":{}})");
  EXPECT_EQ(post.url, std::string(kGraph) + "me/feed");
  EXPECT_EQ(post.body, "link=https%3A%2F%2Fquillora.example%2F");

  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].type, "request");
  EXPECT_EQ(events[0].response, R"({"data":[]})");
  EXPECT_FALSE(events[0].isError);
  // A 400 still ends the request with an event of its own, marked as an error.
  EXPECT_TRUE(events[1].isError);
}

TEST_F(DesktopFacebookTest, TheTokenGoesNowhereButTheGraph) {
  make({.accessToken = "real-token"});
  facebook->login("app-1", {});
  app.advance(0);
  // A full address, one that only leaves out the scheme, and an empty path. Signing in with a
  // given token makes no request, so the empty record shows that none of the three was sent.
  for (const std::string path : {"https://elsewhere.example/me", "//elsewhere.example/me", ""}) {
    SCOPED_TRACE(path);
    facebook->request(path, "GET", {});
    app.advance(0);
    EXPECT_TRUE(app.network().requests().empty());
  }
  // Before any sign-in there is no token to send.
  make();
  // The path itself is a good one; what stops this request is that the new plug-in has no session.
  facebook->request("me/", "GET", {});
  app.advance(0);
  EXPECT_TRUE(app.network().requests().empty());
  ASSERT_FALSE(events.empty());
  EXPECT_TRUE(events.back().isError);
}

TEST_F(DesktopFacebookTest, TheFeedDialogPostsWhatItShowsOrNothing) {
  for (const bool post : {true, false}) {
    SCOPED_TRACE(post ? "post" : "cancel");
    events.clear();
    make({.accessToken = "real-token"});
    facebook->login("app-1", {});
    app.advance(0);
    // Drops the sign-in's event, so the single event counted further down is the dialog's.
    events.clear();
    facebook->showDialog("feed", {{"app_id", "app-1"},
                                  {"redirect_uri", "https://quillora.example/"},
                                  {"link", "https://quillora.example/"},
                                  {"picture", "https://127.0.0.1/social/drawing.jpg"},
                                  {"name", "I made someone famous!"},
                                  {"caption", "I drew them as Ada"},
                                  {"description", "A drawing game"}});
    EXPECT_TRUE(app.shows("I made someone famous!", true));
    ASSERT_TRUE(app.tap(post ? "Post" : "Cancel"));
    if (post) {
      const auto request = answer(200, R"({"id":"post-1"})");
      EXPECT_EQ(request.url, std::string(kGraph) + "me/feed");
      // The fields come in alphabetical order and percent-encoded. The app_id and redirect_uri
      // given to the dialog are not posted.
      EXPECT_EQ(
          request.body,
          "caption=I%20drew%20them%20as%20Ada&description=A%20drawing%20game&link=https%3A%2F%"
          "2Fquillora.example%2F&name=I%20made%20someone%20famous%21&picture=https%3A%2F%"
          "2F127.0.0.1%2Fsocial%2Fdrawing.jpg");
      // Said on the sheet until the player closes it; the dialog has ended all the same.
      app.advance(0);
      EXPECT_TRUE(app.shows("Posted to your timeline."));
      ASSERT_EQ(events.size(), 1u);
      ASSERT_TRUE(app.tap("Done"));
    }
    app.advance(0);
    EXPECT_EQ(app.network().open().size(), 0u);
    // Still one: closing the sheet with "Done" does not report the dialog a second time.
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].type, "dialog");
    EXPECT_EQ(events[0].didComplete, post);
    EXPECT_EQ(events[0].response, post ? R"({"id":"post-1"})" : "");
    EXPECT_FALSE(app.shows("Post"));
    EXPECT_FALSE(app.shows("Posted to your timeline."));
  }
}

TEST_F(DesktopFacebookTest, TheFeedSheetShowsThePostsPictureOnceItIsFetched) {
  for (const bool fetched : {true, false}) {
    SCOPED_TRACE(fetched ? "fetched" : "not fetched");
    // Giving files is what makes the sheet fetch the picture. The feed test above names a picture
    // too but gives no files, and its post is the only request open.
    make({.accessToken = "real-token", .files = &app.engine().files()});
    facebook->login("app-1", {});
    app.advance(0);
    facebook->showDialog("feed", {{"picture", "https://127.0.0.1/social/drawing.jpg"},
                                  {"name", "I made someone famous!"}});
    EXPECT_TRUE(app.shows("I made someone famous!", true));
    // The words are up before the picture is, so the sheet does not wait for the download.
    EXPECT_FALSE(app.ui().findNamed("sheet picture"));
    auto open = app.network().open();
    ASSERT_EQ(open.size(), 1u);
    EXPECT_TRUE(open[0].isDownload);
    EXPECT_EQ(open[0].url, "https://127.0.0.1/social/drawing.jpg");
    EXPECT_TRUE(open[0].headers.empty());  // the session's token goes to the Graph only
    if (fetched)
      app.network().complete(open[0].id, 200, "\xFF\xD8\xFF\xD9");
    else
      app.network().complete(open[0].id, 404, "");
    app.advance(0);
    EXPECT_EQ(app.ui().findNamed("sheet picture") != nullptr, fetched);
    EXPECT_TRUE(app.shows("I made someone famous!", true));
    // Posting works whether or not the picture came; a 404 costs the sheet only its picture.
    ASSERT_TRUE(app.tap("Post"));
    EXPECT_EQ(answer(200, R"({"id":"post-1"})").url, std::string(kGraph) + "me/feed");
  }
}

// This takes two requests: the friends are listed first, and the one tapped is then sent the
// message.
TEST_F(DesktopFacebookTest, TheAppRequestDialogSendsTheMessageToTheFriendChosen) {
  make({.accessToken = "real-token"});
  facebook->login("app-1", {});
  app.advance(0);
  events.clear();
  facebook->showDialog("apprequests", {{"app_id", "app-1"}, {"message", "Come and draw"}});
  const auto friends = answer(200, R"({"data":[{"id":"2","name":"Bob Baker"}]})");
  EXPECT_EQ(friends.url, std::string(kGraph) + "me/friends?fields=name");
  ASSERT_TRUE(app.tap("Send to Bob Baker"));
  const auto request = answer(200, R"({"request":"9","to":["2"]})");
  EXPECT_EQ(request.url, std::string(kGraph) + "me/apprequests");
  // The friend goes by the id from the listing, "2", not by the name on the button, and app_id is
  // again left out.
  EXPECT_EQ(request.body, "message=Come%20and%20draw&to=2");
  ASSERT_EQ(events.size(), 1u);
  EXPECT_TRUE(events[0].didComplete);
  EXPECT_FALSE(events[0].isError);
}

TEST_F(DesktopFacebookTest, DialogsWithoutASessionOrOfUnknownKindsEndUnfinished) {
  make();
  facebook->showDialog("apprequests", {{"message", "Come and draw"}});
  facebook->showDialog("pay", {});
  app.advance(0);
  EXPECT_TRUE(app.network().requests().empty());
  // Both dialogs still report an end, so a caller that waits for one is not left waiting.
  ASSERT_EQ(events.size(), 2u);
  for (const auto& event : events) {
    EXPECT_EQ(event.type, "dialog");
    EXPECT_FALSE(event.didComplete);
  }
  EXPECT_FALSE(app.shows("Invite friends"));
}

}  // namespace
