// A whole match through the real server, and the reply shape of every request.
#include <gtest/gtest.h>

#include "live_server.h"
#include "moderation.h"

namespace quillora::test {
namespace {

// Runs each test of the suite against a fresh server on the engine given as parameter, with alice
// and bob already signed in. Members are initialised in the order they are declared, and the
// players' initialisers call `server`, so it has to stay the first of the three.
class Match : public testing::TestWithParam<server::Engine> {
 protected:
  void SetUp() override { QUILLORA_REQUIRE_RUNNING(server); }
  LiveServer server{GetParam()};
  // The second argument is the device token; bob's, "bob-device", is the one the notification
  // tests register and poll with.
  Player alice = server.signIn("alice", "alice-device");
  Player bob = server.signIn("bob", "bob-device");
};

// Follows one round by the session's status: "1" while alice is to draw, "3" once bob has her
// drawing to guess, "2" after his guess, "4" once alice has his drawing, and "1" again when she
// has taken her turn. Each request depends on the status the one before it left.
TEST_P(Match, DrawGuessDrawPassMovesTheSessionAndPaysTheRightGuess) {
  const auto session = server.createSession(alice, bob, "1");
  const auto question = server.firstQuestion(alice, "1");
  ASSERT_EQ(server.status(bob, session), "1");

  auto drawn = server.draw(alice, bob, session, question, makeJpeg(320, 320));
  ASSERT_EQ(drawn.status, 200) << drawn.raw;
  EXPECT_EQ(server.status(alice, session), "3");

  auto toGuess = server.get("usercontents/" + bob.id + "/" + session, &bob);
  ASSERT_EQ(toGuess.body["error"], false);
  EXPECT_EQ(toGuess.body["items"][0]["link"], drawn.body["items"]["link"]);
  const std::string celebrity = toGuess.body["answer"][0]["value"];
  // The answer sent with the drawing has to be the same value the category's question list shows
  // first.
  EXPECT_EQ(server.get("questions/1", &bob).body["items"][0]["value"], celebrity);
  const std::string item = toGuess.body["items"][0]["id"];

  // Read before the turn, so the check holds whatever bob starts with: from 100, the reply must
  // say "120" as text and the balance read afterwards must be 120.
  const auto before = server.coins(bob);
  // Seat 2 is bob, the session's second player; alice ends her own turn below with seat 1.
  auto guessed = server.endTurn(bob, session, 2, item, true);
  ASSERT_EQ(guessed.status, 200) << guessed.raw;
  EXPECT_EQ(guessed.body["coins"], std::to_string(before + 20));
  EXPECT_EQ(server.coins(bob), before + 20);
  EXPECT_EQ(server.status(alice, session), "2");

  ASSERT_EQ(server.draw(bob, alice, session, question, makeJpeg(320, 320)).status, 200);
  EXPECT_EQ(server.status(alice, session), "4");
  // A pass: not right, and "0" in place of a content item. It still ends the turn, which brings
  // the status back to "1".
  ASSERT_EQ(server.endTurn(alice, session, 1, "0", false).status, 200);
  EXPECT_EQ(server.status(bob, session), "1");

  // Bob's gallery: his own drawing and the one of him he guessed; Alice's: hers only, since
  // she passed on Bob's.
  EXPECT_EQ(server.get("usercontents/gallery/" + bob.id, &bob).body["items"].size(), 2u);
  EXPECT_EQ(server.get("usercontents/gallery/" + alice.id, &alice).body["items"].size(), 1u);
}

TEST_P(Match, TheOtherPlayerIsNotifiedOfANewSessionAndOfTheDrawing) {
  // `raw` returns by value, and binding the result to a const reference keeps it alive to the end
  // of the test. The device is registered before the session is created, so both notifications
  // have a registered device to go to.
  const auto& s =
      server.raw("PUT", "/push/deviceToken", {{"x-pushbots-appid", "5f0c0de0a1b2c3d4e5f60718"}},
                 R"({"token": "bob-device", "platform": "1"})");
  ASSERT_LT(s.status, 300) << s.raw;
  const auto session = server.createSession(alice, bob, "1");
  server.draw(alice, bob, session, server.firstQuestion(alice, "1"), makeJpeg(64, 64));

  std::vector<std::string> kinds;
  int64_t since = 0;
  // The two notifications may come in one reply or in two. Each pass adds at least one kind, since
  // an empty reply fails the assertion and ends the test, so there are at most two passes.
  while (kinds.size() < 2) {
    auto poll = server.raw("GET", "/push/poll?token=bob-device&since=" + std::to_string(since),
                           {{"x-pushbots-appid", "5f0c0de0a1b2c3d4e5f60718"}});
    ASSERT_EQ(poll.status, 200) << poll.raw;
    ASSERT_FALSE(poll.body["notifications"].empty()) << "no notification arrived";
    for (const auto& n : poll.body["notifications"]) {
      EXPECT_EQ(n["payload"]["gamesession_id"], session);
      kinds.push_back(n["payload"]["kind"]);
    }
    // The next poll starts from here, so a notification already counted is not asked for again.
    since = poll.body["next"];
  }
  // Compares the whole list, so the order counts and a third notification in the last reply would
  // fail too.
  EXPECT_EQ(kinds, (std::vector<std::string>{"created", "drawn"}));
}

TEST_P(Match, ChallengeIsAcceptedThenAcknowledgedOrDeclinedAndDeleted) {
  // Asked before: the challenge command's write must not be hidden by an earlier answer.
  EXPECT_TRUE(server.get("gamesessions/alerts/" + bob.id, &bob).body["items"].empty());
  // Writes the challenge straight into the tables, in category 2, and returns its id as text for
  // the form fields. The lease ends with the lambda, before the next request is sent.
  auto challenge = [&] {
    auto lease = server.tables().lease();
    return std::to_string(server::createChallenge(*lease, alice.fbid, bob.fbid, 2));
  };
  const auto accepted = challenge();
  auto alerts = server.get("gamesessions/alerts/" + bob.id, &bob).body["items"];
  ASSERT_EQ(alerts.size(), 1u);
  EXPECT_EQ(alerts[0]["status"], "0");
  EXPECT_EQ(alerts[0]["category"]["name"], "Musicians");

  // Bob accepts with started=0, which moves the alert from his list to alice's. She acknowledges
  // with started=1, which clears hers and leaves an ordinary session at status "1".
  ASSERT_EQ(
      server.post("gamesessions/alertaction", "gsid=" + accepted + "&status=1&started=0", &bob)
          .status,
      200);
  EXPECT_TRUE(server.get("gamesessions/alerts/" + bob.id, &bob).body["items"].empty());
  ASSERT_EQ(server.get("gamesessions/alerts/" + alice.id, &alice).body["items"].size(), 1u);
  ASSERT_EQ(
      server.post("gamesessions/alertaction", "gsid=" + accepted + "&status=1&started=1", &alice)
          .status,
      200);
  EXPECT_TRUE(server.get("gamesessions/alerts/" + alice.id, &alice).body["items"].empty());
  EXPECT_EQ(server.status(alice, accepted), "1");

  const auto declined = challenge();
  // Only the challenged player can decline.
  EXPECT_EQ(server
                .post("gamesessions/alertaction",
                      "gsid=" + declined + "&status=1&started=0&deleteme=1", &alice)
                .status,
            409);
  // The same form that was refused with 409 from alice deletes the session when bob sends it.
  ASSERT_EQ(server
                .post("gamesessions/alertaction",
                      "gsid=" + declined + "&status=1&started=0&deleteme=1", &bob)
                .status,
            200);
  EXPECT_EQ(server.status(bob, declined), "gone");
}

TEST_P(Match, TheChallengeCommandTellsTheChallengedPlayer) {
  const auto& registered =
      server.raw("PUT", "/push/deviceToken", {{"x-pushbots-appid", "5f0c0de0a1b2c3d4e5f60718"}},
                 R"({"token": "bob-device", "platform": "1"})");
  ASSERT_LT(registered.status, 300) << registered.raw;
  // As the command does it, beside the running server.
  const auto session = server::createChallenge(*server.tables().lease(), alice.fbid, bob.fbid, 2);
  // The lease in the statement above was a temporary, gone by the end of that statement, so the
  // test holds none while this call uses the tables.
  server::announceChallenge(server.tables(), server.dataDir(), session);

  auto poll = server.raw("GET", "/push/poll?token=bob-device&since=0",
                         {{"x-pushbots-appid", "5f0c0de0a1b2c3d4e5f60718"}});
  ASSERT_EQ(poll.status, 200) << poll.raw;
  ASSERT_EQ(poll.body["notifications"].size(), 1u) << poll.raw;
  const auto& told = poll.body["notifications"][0];
  EXPECT_EQ(told["msg"], "alice started a game with you");
  EXPECT_EQ(told["payload"]["gamesession_id"], std::to_string(session));
  EXPECT_EQ(told["payload"]["status"], "0");
  EXPECT_EQ(told["payload"]["kind"], "created");
}

TEST_P(Match, EveryRequestRepliesInItsShape) {
  const auto session = server.createSession(alice, bob, "1");
  // Drawn first, so that the session has a drawing for bob to fetch in the table below.
  auto drawn = server.draw(alice, bob, session, server.firstQuestion(alice, "1"), makeJpeg(64, 64));
  const std::string a = alice.id, b = bob.id;
  struct Case {
    std::string method, path, body;
    const Player* as;
    // With null the type of `items` is not checked at all; the reply may still carry one.
    nlohmann::json::value_t items;  // null: no items expected
  };
  using T = nlohmann::json::value_t;
  // The rows run in order against one server, and the POST rows change alice's records as they go.
  const std::vector<Case> cases = {
      {"GET", "players/newplayer/" + a, "", &alice, T::array},
      {"GET", "players/knownplayer/" + a + "/" + bob.fbid, "", &alice, T::array},
      {"POST", "players/updatetoken/" + a, "token=t2&platform=0", &alice, T::null},
      {"POST", "players/setimage/" + a, "image=uploads%2Ftest%2Fnophoto.jpg", &alice, T::null},
      {"POST", "players/termsagreed/" + a, "", &alice, T::null},
      {"GET", "gamesessions/fetch/" + a, "", &alice, T::array},
      {"GET", "gamesessions/alerts/" + a, "", &alice, T::array},
      {"GET", "usercontents/" + b + "/" + session, "", &bob, T::array},
      {"GET", "usercontents/gallery/" + a, "", &alice, T::array},
      {"GET", "questions/1", "", &alice, T::array},
      {"GET", "categories/" + a, "", &alice, T::array},
      {"GET", "inventories/player/" + a, "", &alice, T::array},
      {"POST", "inventories/" + a + "/5/2", "", &alice, T::object},
      {"GET", "purchases/player/" + a, "", &alice, T::array},
      {"GET", "purchases/" + a, "", &alice, T::array},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.method + " " + c.path);
    auto reply = c.method == "GET" ? server.get(c.path, c.as) : server.post(c.path, c.body, c.as);
    ASSERT_EQ(reply.status, 200) << reply.raw;
    // Must come before the lookups by key, which throw on an array or a string. On an object, a
    // missing key reads as null and fails the comparison instead.
    ASSERT_TRUE(reply.body.is_object());
    EXPECT_EQ(reply.body["error"], false);
    if (c.items != T::null) {
      EXPECT_EQ(reply.body["items"].type(), c.items);
    }
  }
  EXPECT_EQ(server.get("checkconnection").status, 200);

  // The records' fields as the app reads them: ids as text, the compared fields as numbers.
  auto opponent = server.get("players/knownplayer/" + a + "/" + bob.fbid, &alice).body["items"][0];
  EXPECT_EQ(opponent["id"], b);
  EXPECT_EQ(opponent["image"], "uploads/test/nophoto.jpg");
  EXPECT_EQ(opponent["opentorandom"], 1);
  auto record = server.get("gamesessions/fetch/" + a, &alice).body["items"][0];
  EXPECT_EQ(record["player2"]["name"], "bob");
  EXPECT_EQ(record["category"]["name"], "Movie stars");
  // The items are groups, each an array of categories, hence the two indexes.
  auto groups = server.get("categories/" + a, &alice).body["items"];
  EXPECT_EQ(groups[0][0]["name"], "Movie stars");
  EXPECT_EQ(groups[0][1]["name"], "Musicians");
  // The table has already posted 2 for this item, so "1" shows that the reply carries the new
  // number and not a sum of 3.
  auto update = server.post("inventories/" + a + "/5/1", "", &alice).body["items"];
  EXPECT_EQ(update, (nlohmann::json{{"item_id", "5"}, {"value", "1"}}));
  EXPECT_EQ(drawn.body["items"]["link"].get<std::string>().substr(0, 10), "uploads/c/");
}

TEST_P(Match, ANameWithFormAndJsonCharactersArrivesUnchanged) {
  // Among these, & and = separate form fields and + stands for a space there, while the quotes,
  // backslash and tab need escaping in JSON. The two hex bytes are one UTF-8 letter.
  const std::string name = "Zo\xC3\xAB \"Z\" & = + \\ \t<b>";
  auto [fbid, token] = server.graphUser("bob");
  // Finds the bob of the fixture again by his Facebook id and gives him the new name, which the
  // session record must then show as well.
  auto again = server.post("players/findbyfb/" + fbid,
                           form({{"name", name}, {"fbid", fbid}, {"fbtoken", token}}));
  ASSERT_EQ(again.status, 200) << again.raw;
  EXPECT_EQ(again.body["items"]["name"], name);
  server.createSession(alice, bob, "1");
  auto sessions = server.get("gamesessions/fetch/" + alice.id, &alice);
  ASSERT_TRUE(sessions.body.is_object()) << sessions.raw;
  EXPECT_EQ(sessions.body["items"][0]["player2"]["name"], name);
}

// Everything compared after the restart was read before it: ids, coins and the picture's link.
// Status "3" shows that the drawing's turn was kept along with the session.
TEST_P(Match, RestartKeepsPlayersSessionsPicturesAndCoins) {
  const auto session = server.createSession(alice, bob, "1");
  auto drawn = server.draw(alice, bob, session, server.firstQuestion(alice, "1"), makeJpeg(64, 64));
  const auto coins = server.coins(alice);
  server.restart();
  auto again = server.signIn("alice");
  EXPECT_EQ(again.id, alice.id);
  EXPECT_EQ(again.blobid, alice.blobid);
  EXPECT_EQ(server.status(alice, session), "3");
  EXPECT_EQ(server.coins(alice), coins);
  EXPECT_EQ(server.get(drawn.body["items"]["link"]).status, 200);
}

INSTANTIATE_TEST_SUITE_P(Engines, Match, bothEngines(), engineName);

}  // namespace
}  // namespace quillora::test
