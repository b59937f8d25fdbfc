// Requests an HTTP client may send again (when the connection it reused dies before the reply,
// the request may already have been acted on): a repeat changes nothing the first one did not.
#include <gtest/gtest.h>

#include <thread>

#include "live_server.h"
#include "moderation.h"

namespace quillora::test {
namespace {

class Repeat : public testing::TestWithParam<server::Engine> {
 protected:
  void SetUp() override { QUILLORA_REQUIRE_RUNNING(server); }
  // The same request sent `times` times at once, as a library's retries on several connections.
  template <class Send>
  std::vector<int> atOnce(int times, Send send) {
    std::vector<int> statuses(times);
    std::vector<std::thread> threads;
    for (auto& status : statuses) threads.emplace_back([&] { status = send().status; });
    for (auto& t : threads) t.join();
    return statuses;
  }
  int64_t amount(const Player& as, const std::string& name) {
    const auto reply = server.get("inventories/player/" + as.id, &as);
    for (const auto& entry : reply.body["items"])
      if (entry["item"]["name"] == name) return std::stoll(entry["value"].get<std::string>());
    return -1;
  }
  Reply set(const Player& as, int item, int64_t value) {
    return server.post(
        "inventories/" + as.id + "/" + std::to_string(item) + "/" + std::to_string(value), "", &as);
  }
  // The drawing bob has to guess in a new session alice drew in.
  std::pair<std::string, std::string> drawnFor(const Player& drawer, const Player& guesser) {
    const auto session = server.createSession(drawer, guesser, "1");
    server.draw(drawer, guesser, session, server.firstQuestion(drawer, "1"), makeJpeg(64, 64));
    return {session, server.drawingToGuess(guesser, session)};
  }

  LiveServer server{GetParam()};
  Player alice = server.signIn("alice");
  Player bob = server.signIn("bob");
};

TEST_P(Repeat, ASignInSentAgainOrAtOnceIsOnePlayer) {
  const auto [fbid, token] = server.graphUser("newcomer");
  const std::string form = "name=New&email=n%40x.org&fbid=" + fbid +
                           "&devicetoken=&platform=1&installid=install-n&locale=1&fbtoken=" + token;
  std::vector<Reply> replies(4);
  std::vector<std::thread> threads;
  for (auto& reply : replies)
    threads.emplace_back(
        [&, &fbid = fbid] { reply = server.post("players/findbyfb/" + fbid, form); });
  for (auto& t : threads) t.join();
  replies.push_back(server.post("players/findbyfb/" + fbid, form));
  for (const auto& reply : replies) {
    ASSERT_EQ(reply.status, 200) << reply.raw;
    EXPECT_EQ(reply.body["items"], replies[0].body["items"]);
  }
  const Player newcomer{replies[0].body["items"]["id"], fbid, replies[0].body["items"]["blobid"],
                        token};
  EXPECT_EQ(amount(newcomer, "coins"), amount(alice, "coins"));  // the starting coins, once
}

TEST_P(Repeat, TheTermsAgreementSentAgainStillAgrees) {
  for (int i = 0; i < 2; ++i)
    EXPECT_EQ(server.post("players/termsagreed/" + alice.id, "", &alice).status, 200);
  auto [fbid, token] = server.graphUser("alice");
  auto record = server.post("players/findbyfb/" + fbid,
                            "name=&email=&fbid=" + fbid +
                                "&devicetoken=&platform=1&installid=i&locale=1&fbtoken=" + token);
  EXPECT_EQ(record.body["items"]["termsagreed"], 1);
}

// The end of a turn moves the session on once; a repeat finds the turn over and is refused,
// paying nothing and moving nothing.
TEST_P(Repeat, AnEndOfTurnSentAgainChangesNothing) {
  for (const bool right : {false, true}) {
    SCOPED_TRACE(right ? "right guess" : "pass");
    const auto [session, item] = drawnFor(alice, bob);
    const auto coins = server.coins(bob);
    ASSERT_EQ(server.endTurn(bob, session, 2, item, right).status, 200);
    const auto after = server.status(bob, session);
    EXPECT_EQ(after, "2");
    for (int status : atOnce(3, [&, &session = session, &item = item] {
           return server.endTurn(bob, session, 2, item, right);
         }))
      EXPECT_EQ(status, 409);
    EXPECT_EQ(server.status(bob, session), after);
    EXPECT_EQ(server.coins(bob), coins + (right ? 20 : 0));
  }
}

// A purchase is two requests of absolute amounts, the item and the coins, in either order; each
// sent twice, even with the other between them, pays once.
TEST_P(Repeat, APurchaseWithEachRequestSentTwiceIsPaidOnce) {
  const std::vector<std::string> orders = {"iicc", "ccii", "icic", "cici"};
  ASSERT_GE(amount(alice, "coins"), 100 * static_cast<int64_t>(orders.size()));
  for (const auto& order : orders) {
    SCOPED_TRACE(order);
    const int64_t coins = amount(alice, "coins"), bombs = amount(alice, "bombs");
    for (char request : order) {
      auto reply = request == 'i' ? set(alice, 5, bombs + 10) : set(alice, 2, coins - 100);
      EXPECT_EQ(reply.status, 200) << reply.raw;
    }
    EXPECT_EQ(amount(alice, "coins"), coins - 100);
    EXPECT_EQ(amount(alice, "bombs"), bombs + 10);
  }
  EXPECT_EQ(server.get("purchases/player/" + alice.id, &alice).body["items"].size(), orders.size());
}

TEST_P(Repeat, APurchaseSentFromSeveralConnectionsAtOnceIsPaidOnce) {
  const int64_t coins = amount(alice, "coins");
  for (int status : atOnce(3, [&] { return set(alice, 7, 1); })) EXPECT_EQ(status, 200);
  for (int status : atOnce(3, [&] { return set(alice, 2, coins - 250); })) EXPECT_EQ(status, 200);
  EXPECT_EQ(amount(alice, "coins"), coins - 250);
  EXPECT_EQ(amount(alice, "paint"), 1);
  EXPECT_EQ(server.get("purchases/player/" + alice.id, &alice).body["items"].size(), 1u);
}

TEST_P(Repeat, ANewGameAskedForAgainIsTheSameGame) {
  const auto first = server.createSession(alice, bob, "1");
  EXPECT_EQ(server.createSession(alice, bob, "1"), first);
  for (int status : atOnce(3, [&] {
         return server.post("gamesessions",
                            form({{"player1_id", alice.id},
                                  {"category", "1"},
                                  {"player2_id", bob.id},
                                  {"status", "1"},
                                  {"started", "1"},
                                  {"challenger", alice.id}}),
                            &alice);
       }))
    EXPECT_EQ(status, 200);
  EXPECT_EQ(server.get("gamesessions/fetch/" + bob.id, &bob).body["items"].size(), 1u);
  // Another topic, or the other seats, is another game.
  EXPECT_NE(server.createSession(alice, bob, "2"), first);
  EXPECT_NE(server.createSession(bob, alice, "1"), first);
  // Once the game is under way, the same request starts a new one.
  server.draw(alice, bob, first, server.firstQuestion(alice, "1"), makeJpeg(64, 64));
  EXPECT_NE(server.createSession(alice, bob, "1"), first);
}

TEST_P(Repeat, AReportSentAgainCountsOnce) {
  const auto [session, item] = drawnFor(alice, bob);
  for (int i = 0; i < 2; ++i)
    EXPECT_EQ(server.post("usercontents/report/nuff/" + item, "", &bob).status, 200);
  for (int status : atOnce(2, [&, &item = item] {
         return server.post("usercontents/report/nuff/" + item, "", &bob);
       }))
    EXPECT_EQ(status, 200);
  auto queue = server::reportedContents(*server.tables().lease());
  ASSERT_EQ(queue.size(), 1u);
  EXPECT_EQ(queue[0]["reports"], 1);
  // Another player's report of the same picture still counts.
  EXPECT_EQ(server.post("usercontents/report/nuff/" + item, "", &alice).status, 200);
  EXPECT_EQ(server::reportedContents(*server.tables().lease())[0]["reports"], 2);
}

// A drawing and a challenge's answers move a session on once; their repeats are refused.
TEST_P(Repeat, ADrawingSentAgainIsRefusedAndAddsNothing) {
  const auto session = server.createSession(alice, bob, "1");
  const auto question = server.firstQuestion(alice, "1");
  ASSERT_EQ(server.draw(alice, bob, session, question, makeJpeg(64, 64)).status, 200);
  EXPECT_EQ(server.draw(alice, bob, session, question, makeJpeg(64, 64)).status, 409);
  EXPECT_EQ(server.status(alice, session), "3");
  EXPECT_EQ(server.get("usercontents/gallery/" + alice.id, &alice).body["items"].size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Engines, Repeat, bothEngines(), engineName);

}  // namespace
}  // namespace quillora::test
