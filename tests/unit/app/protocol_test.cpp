/*
 * Checks exactly what the api functions send, by calling them and reading the latest request back
 * through last(). One table pairs a call with its method, path and body, and a single loop
 * compares them along with headers and time limits. The tests after it cover what the table can't
 * show: the header map shared through globals, the connection check with its own limits, the
 * escaping of ids in paths, and the way a reply reaches the caller's completion.
 */
#include "api/protocol.h"

#include <gmock/gmock.h>

#include <functional>

#include "app_fixture.h"

namespace {

using ::testing::ElementsAre;
using ::testing::Key;

// The call is held as a function so that it runs inside the loop, after the fixture is set up, and
// not while the table is built.
struct Case {
  const char* what;
  std::function<void()> send;
  const char* method;
  const char* path;
  // No value means the request must have no body at all, which differs from an empty one.
  std::optional<std::string> body;
};

// Only opentorandom varies, as it decides the seats: 1 makes the caller player 1, while 0 or none
// makes the opponent player 1. The challenger stays the caller either way.
api::Opponent opponent(std::optional<long long> opentorandom) {
  return {"9", "Bo", "uploads/p/x/photo.jpg", opentorandom};
}

// Bodies are compared as whole texts, so field order and escaping count: a space becomes %20 and a
// plus %2B. A pass sends the passing player's seat as the status, which by the menu rows is that
// player's turn to draw. Declining is accepting with deleteme=1 added. Using one of three bombs
// sends the count that remains, 3 - 1 = 2, as the last part of the path.
const std::vector<Case>& cases() {
  static const std::vector<Case> all = {
      {"player lookup, name and e-mail with & = +",
       [] {
         api::findPlayerByFb({"Jo&n=+1 x", "a+b@x.org", "1001", "dt", 1, "ID", "tok"}, {});
       },
       "POST", "players/findbyfb/1001",
       "name=Jo%26n%3D%2B1%20x&email=a%2Bb%40x.org&fbid=1001&devicetoken=dt&platform=1&"
       "installid=ID&locale=1&fbtoken=tok"},
      {"token update", [] { api::updateToken("7", "dt", 0); }, "POST", "players/updatetoken/7",
       "token=dt&platform=0"},
      {"image update", [] { api::setImage("7", "uploads/p/a/photo.jpg"); }, "POST",
       "players/setimage/7", "image=uploads%2Fp%2Fa%2Fphoto.jpg"},
      {"terms agreed", [] { api::agreeTerms("7", {}); }, "POST", "players/termsagreed/7",
       std::nullopt},
      {"stranger", [] { api::findNewPlayer("7", {}); }, "GET", "players/newplayer/7", std::nullopt},
      {"friend", [] { api::findKnownPlayer("7", "1002", {}); }, "GET", "players/knownplayer/7/1002",
       std::nullopt},
      {"sessions", [] { api::fetchSessions("7", {}); }, "GET", "gamesessions/fetch/7",
       std::nullopt},
      {"alerts", [] { api::fetchAlerts("7", {}); }, "GET", "gamesessions/alerts/7", std::nullopt},
      {"create, opponent open to random", [] { api::createSession("7", "3", opponent(1)); }, "POST",
       "gamesessions", "player1_id=7&category=3&player2_id=9&status=1&started=1&challenger=7"},
      {"create, opponent not open", [] { api::createSession("7", "3", opponent(0)); }, "POST",
       "gamesessions", "player2_id=7&category=3&player1_id=9&status=1&started=1&challenger=7"},
      {"create, no opentorandom", [] { api::createSession("7", "3", opponent(std::nullopt)); },
       "POST", "gamesessions",
       "player2_id=7&category=3&player1_id=9&status=1&started=1&challenger=7"},
      {"accept", [] { api::acceptChallenge("5"); }, "POST", "gamesessions/alertaction",
       "gsid=5&status=1&started=0"},
      {"decline", [] { api::declineChallenge("5"); }, "POST", "gamesessions/alertaction",
       "gsid=5&status=1&started=0&deleteme=1"},
      {"acknowledge", [] { api::acknowledgeChallenge("5"); }, "POST", "gamesessions/alertaction",
       "gsid=5&status=1&started=1"},
      {"remove a game", [] { api::removeGame("5"); }, "POST", "gamesessions/alertaction",
       "gsid=5&deleteme=1"},
      {"pass by player 2", [] { api::passGuess("5", "7", 2); }, "POST", "gamesessions/alertaction",
       "gsid=5&meid=7&status=2&started=1&contentitem=0&addcoins=0"},
      {"pass by player 1", [] { api::passGuess("5", "7", 1); }, "POST", "gamesessions/alertaction",
       "gsid=5&meid=7&status=1&started=1&contentitem=0&addcoins=0"},
      {"right guess", [] { api::guessRight("5", "7", 1, "44", {}); }, "POST",
       "gamesessions/alertaction",
       "gsid=5&meid=7&status=1&started=1&guessright=1&contentitem=44&addcoins=20"},
      {"drawing to guess", [] { api::fetchGuessContent("7", "5", {}); }, "GET", "usercontents/7/5",
       std::nullopt},
      {"gallery", [] { api::fetchGallery("7", {}); }, "GET", "usercontents/gallery/7",
       std::nullopt},
      {"report", [] { api::reportContent("44", {}); }, "POST", "usercontents/report/nuff/44",
       std::nullopt},
      {"questions", [] { api::fetchQuestions("3", {}); }, "GET", "questions/3", std::nullopt},
      {"categories", [] { api::fetchCategories("7", {}); }, "GET", "categories/7", std::nullopt},
      {"inventory", [] { api::fetchInventory("7", {}); }, "GET", "inventories/player/7",
       std::nullopt},
      {"bomb used with 3 bombs", [] { api::updateInventory("7", api::kBombs, 3 - 1, {}); }, "POST",
       "inventories/7/5/2", std::nullopt},
      {"topic bought", [] { api::updateInventory("7", api::kTopic, "23", {}); }, "POST",
       "inventories/7/3/23", std::nullopt},
      {"purchase records", [] { api::fetchPurchaseRecords("7", {}); }, "GET", "purchases/player/7",
       std::nullopt},
      {"purchases", [] { api::fetchPurchases("7"); }, "GET", "purchases/7", std::nullopt},
  };
  return all;
}

class Protocol : public AppTest {};

TEST_F(Protocol, EachRequestHasItsExactMethodPathHeadersAndBody) {
  for (const auto& c : cases()) {
    SCOPED_TRACE(c.what);
    // The checks must follow each call directly, since last() moves on with the next one.
    c.send();
    EXPECT_EQ(last().method, c.method);
    EXPECT_EQ(last().url, globals.baseurl + c.path);
    EXPECT_EQ(last().headers, *globals.authheads);
    EXPECT_EQ(last().body, c.body);
    EXPECT_EQ(last().connectTimeoutSeconds, api::kConnectSeconds);
    EXPECT_EQ(last().timeoutSeconds, api::kRequestSeconds);
    // The options of the request are a fresh record over the shared header map.
    EXPECT_EQ(globals.params.headers, globals.authheads);
    // A GET after a POST must leave no body here, so nothing carries over from the request before.
    EXPECT_EQ(globals.params.body, c.body);
  }
}

TEST_F(Protocol, HeadersAddedAtSignInReachEveryLaterRequest) {
  // Copying the options copies the pointer to the header map, not the map, so keys added below
  // show up in this earlier copy too.
  RequestOptions before = globals.params;
  (*globals.authheads)["blobid"] = "b1";
  (*globals.authheads)["fbtoken"] = "t1";
  EXPECT_EQ(before.headers->at("blobid"), "b1");
  api::fetchSessions("7", {});
  EXPECT_THAT(last().headers, ElementsAre(Key("Authorization"), Key("Content-Type"), Key("blobid"),
                                          Key("fbtoken")));
}

TEST_F(Protocol, ConnectionCheckHasNoHeadersAndAThreeSecondTimeOut) {
  api::checkConnection({});
  EXPECT_EQ(last().url, globals.baseurl + "checkconnection");
  EXPECT_EQ(last().method, "GET");
  EXPECT_TRUE(last().headers.empty());
  EXPECT_EQ(last().timeoutSeconds, 3.0);
  EXPECT_EQ(last().connectTimeoutSeconds, 3.0);
}

// An id must stay one segment of the path. Unescaped, a slash would add a segment, a question mark
// would start a query and a hash a fragment. Dots are escaped as well, so ".." is sent as %2E%2E.
TEST_F(Protocol, IdsCannotChangeThePathAsked) {
  const std::pair<std::string, std::string> ids[] = {
      {"../x", "%2E%2E%2Fx"}, {"a/b", "a%2Fb"}, {"..", "%2E%2E"}, {"1?all=1#", "1%3Fall%3D1%23"}};
  for (const auto& [id, sent] : ids) {
    api::fetchSessions(id, {});
    EXPECT_EQ(last().url, globals.baseurl + "gamesessions/fetch/" + sent) << id;
  }
}

TEST_F(Protocol, TheCallersCompletionReceivesTheReply) {
  std::string got;
  // The returned id names the request to complete. The completion has run by the time complete()
  // returns, so got can be read at once.
  auto id = api::fetchSessions("7", [&](const platform::Response& r) { got = r.body; });
  ASSERT_TRUE(net_->complete(id, 200, R"({"items":[]})"));
  EXPECT_EQ(got, R"({"items":[]})");
}

}  // namespace
