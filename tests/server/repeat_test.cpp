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
  std::vector<Reply> atOnceReplies(int times, Send send) {
    std::vector<Reply> replies(times);
    std::vector<std::thread> threads;
    for (auto& reply : replies) threads.emplace_back([&] { reply = send(); });
    for (auto& t : threads) t.join();
    return replies;
  }
  template <class Send>
  std::vector<int> atOnce(int times, Send send) {
    std::vector<int> statuses;
    for (const auto& reply : atOnceReplies(times, send)) statuses.push_back(reply.status);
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
  void registerDevice(const std::string& device) {
    const auto reply = server.raw("PUT", "/push/deviceToken",
                                  {{"x-pushbots-appid", server.settings().pushAppId()}},
                                  nlohmann::json{{"token", device}, {"platform", "1"}}.dump());
    ASSERT_LT(reply.status, 300) << reply.raw;
  }
  // The kinds of notification sent to `device`, in order, up to the first `last`: one sent after
  // those a test looks at, so that none of them can still be on its way.
  std::vector<std::string> toldUntil(const std::string& device, const std::string& last) {
    const httplib::Headers app{{"x-pushbots-appid", server.settings().pushAppId()}};
    std::vector<std::string> kinds;
    int64_t since = 0;
    while (kinds.empty() || kinds.back() != last) {
      const auto poll =
          server.raw("GET", "/push/poll?token=" + device + "&since=" + std::to_string(since), app);
      if (poll.status != 200 || poll.body["notifications"].empty()) {
        ADD_FAILURE() << "no \"" << last << "\" came: " << poll.raw;
        break;
      }
      for (const auto& n : poll.body["notifications"]) kinds.push_back(n["payload"]["kind"]);
      since = poll.body["next"];
    }
    return kinds;
  }

  LiveServer server{GetParam()};
  Player alice = server.signIn("alice", "alice-device");
  Player bob = server.signIn("bob", "bob-device");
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
  const auto carol = server.signIn("carol", "", LiveServer::Terms::NotYet);
  for (int i = 0; i < 2; ++i)
    EXPECT_EQ(server.post("players/termsagreed/" + carol.id, "", &carol).status, 200);
  auto [fbid, token] = server.graphUser("carol");
  auto record = server.post("players/findbyfb/" + fbid,
                            "name=&email=&fbid=" + fbid +
                                "&devicetoken=&platform=1&installid=i&locale=1&fbtoken=" + token);
  EXPECT_EQ(record.body["items"]["termsagreed"], 1);
}

// The end of a turn moves the session on once. The same request again (its reply was lost) is
// answered as the first was, paying nothing and telling nobody again; another ending of the turn
// that is over is refused.
TEST_P(Repeat, AnEndOfTurnSentAgainIsAnsweredAsBeforeAndChangesNothing) {
  ASSERT_NO_FATAL_FAILURE(registerDevice("alice-device"));
  for (const bool right : {false, true}) {
    SCOPED_TRACE(right ? "right guess" : "pass");
    const auto [session, item] = drawnFor(alice, bob);
    const auto coins = server.coins(bob);
    const auto first = server.endTurn(bob, session, 2, item, right);
    ASSERT_EQ(first.status, 200) << first.raw;
    EXPECT_EQ(first.body.contains("coins"), right);
    const auto after = server.status(bob, session);
    EXPECT_EQ(after, "2");
    EXPECT_EQ(server.endTurn(bob, session, 2, item, right).body, first.body);
    for (const auto& again : atOnceReplies(3, [&, &session = session, &item = item] {
           return server.endTurn(bob, session, 2, item, right);
         })) {
      EXPECT_EQ(again.status, 200);
      EXPECT_EQ(again.body, first.body);
    }
    // The other ending, the other seat's, or another drawing's is no repeat of this one.
    EXPECT_EQ(server.endTurn(bob, session, 2, item, !right).status, 409);
    EXPECT_EQ(server.endTurn(bob, session, 1, item, right).status, 409);
    if (right) {
      EXPECT_EQ(server.endTurn(bob, session, 2, item + "0", true).status, 409);
    }
    EXPECT_EQ(server.status(bob, session), after);
    EXPECT_EQ(server.coins(bob), coins + (right ? 20 : 0));
  }
  // Alice is told of each turn once; the game Bob starts last is told after them.
  server.createSession(bob, alice, "2");
  EXPECT_EQ(toldUntil("alice-device", "created"),
            (std::vector<std::string>{"turn", "turn", "created"}));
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

// A drawing moves its session on once. The same picture for the same turn again (its reply was
// lost) gets the same answer and stores nothing; another picture, or the same one for another
// celebrity, is refused now that the turn is over.
TEST_P(Repeat, ADrawingSentAgainIsAnsweredAsBeforeAndAddsNothing) {
  ASSERT_NO_FATAL_FAILURE(registerDevice("bob-device"));
  const auto session = server.createSession(alice, bob, "1");
  const auto question = server.firstQuestion(alice, "1");
  const auto drawing = makeJpeg(64, 64);
  const auto first = server.draw(alice, bob, session, question, drawing);
  ASSERT_EQ(first.status, 200) << first.raw;
  EXPECT_EQ(server.draw(alice, bob, session, question, drawing).body, first.body);
  for (const auto& again :
       atOnceReplies(3, [&] { return server.draw(alice, bob, session, question, drawing); })) {
    EXPECT_EQ(again.status, 200);
    EXPECT_EQ(again.body, first.body);
  }
  EXPECT_EQ(server.draw(alice, bob, session, question, makeJpeg(64, 48)).status, 409);
  const std::string other = server.get("questions/1", &alice).body["items"][1]["id"];
  EXPECT_EQ(server.draw(alice, bob, session, other, drawing).status, 409);
  EXPECT_EQ(server.status(alice, session), "3");
  EXPECT_EQ(server.get("usercontents/gallery/" + alice.id, &alice).body["items"].size(), 1u);
  EXPECT_EQ(server.storedDrawings(), 1u);
  // Bob is told of the drawing once; the game Alice starts last is told after it.
  server.createSession(alice, bob, "2");
  EXPECT_EQ(toldUntil("bob-device", "created"),
            (std::vector<std::string>{"created", "drawn", "created"}));
}

// The first uploads of a drawing sent at once, as a client's retries on several connections: one
// is kept and all are answered with it.
TEST_P(Repeat, TheSameDrawingSentAtOnceIsKeptOnce) {
  const auto session = server.createSession(alice, bob, "1");
  const auto question = server.firstQuestion(alice, "1");
  const auto drawing = makeJpeg(64, 64);
  const auto replies =
      atOnceReplies(4, [&] { return server.draw(alice, bob, session, question, drawing); });
  for (const auto& reply : replies) {
    EXPECT_EQ(reply.status, 200) << reply.raw;
    EXPECT_EQ(reply.body, replies[0].body);
  }
  EXPECT_EQ(server.status(alice, session), "3");
  EXPECT_EQ(server.get("usercontents/gallery/" + alice.id, &alice).body["items"].size(), 1u);
  EXPECT_EQ(server.storedDrawings(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Engines, Repeat, bothEngines(), engineName);

}  // namespace
}  // namespace quillora::test
