// The coin economy refuses what the game does not allow, whichever order a purchase's two
// requests arrive in, and concurrent requests cannot pay twice.
#include <gtest/gtest.h>

#include <thread>

#include "live_server.h"

namespace quillora::test {
namespace {

class Economy : public testing::TestWithParam<server::Engine> {
 protected:
  void SetUp() override { QUILLORA_REQUIRE_RUNNING(server); }
  // The server sends amounts as strings, hence the conversion. A name missing from the inventory
  // gives -1, so it cannot be mistaken for an amount of zero.
  int64_t amount(const std::string& name) {
    const auto reply = server.get("inventories/player/" + alice.id, &alice);
    for (const auto& entry : reply.body["items"]) {
      if (entry["item"]["name"] == name) return std::stoll(entry["value"].get<std::string>());
    }
    return -1;
  }
  // The value is the new total, not a difference: buying 10 bombs posts the old count plus 10, and
  // paying 100 coins posts the old coins less 100. For item 3, the topics, the value is the
  // topic's id instead.
  Reply set(int item, int64_t value) {
    return server.post(
        "inventories/" + alice.id + "/" + std::to_string(item) + "/" + std::to_string(value), "",
        &alice);
  }
  bool ownsTopic(int id) {
    const auto reply = server.get("purchases/player/" + alice.id, &alice);
    for (const auto& p : reply.body["items"]) {
      if (p["item_id"] == id) return true;
    }
    return false;
  }

  // The order of these members matters. They are set up from top to bottom, and amount() uses both
  // the server and alice, so coins and bombs must stay below them.
  LiveServer server{GetParam()};
  Player alice = server.signIn("alice");
  const int64_t coins = amount("coins");  // 400 in these tests
  const int64_t bombs = amount("bombs");
};

TEST_P(Economy, APurchaseIsPaidOnceInEitherOrder) {
  struct Case {
    int item;
    int64_t value;
    int64_t cost;
    bool coinsFirst;
  };
  // Bombs are item 5, the paint 7.
  const Case cases[] = {{5, bombs + 10, 100, false}, {7, 1, 250, true}};
  // Runs from 400 to 300 after the bombs and to 50 after the paint. Keeping it apart from the
  // amounts read back shows a cost taken twice or not at all.
  int64_t expectedCoins = coins;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.coinsFirst ? "coins first" : "item first");
    const int64_t before = amount("coins");
    if (c.coinsFirst) {
      EXPECT_EQ(set(2, before - c.cost).status, 200);
    }
    auto item = set(c.item, c.value);
    EXPECT_EQ(item.status, 200) << item.raw;
    EXPECT_EQ(item.body["items"]["value"], std::to_string(c.value));
    if (!c.coinsFirst) {
      EXPECT_EQ(set(2, before - c.cost).status, 200);
    }
    expectedCoins -= c.cost;
    EXPECT_EQ(amount("coins"), expectedCoins);
    EXPECT_EQ(amount(c.item == 5 ? "bombs" : "paint"), c.value);
  }
}

TEST_P(Economy, UnpaidItemsAreRefusedInEitherOrder) {
  // 400 coins buy no topic (500): neither the item alone nor a coin request first pays for it.
  EXPECT_EQ(set(3, 23).status, 403);
  // Asks for 400 - 500 = -100 coins. The item is tried again afterwards, because a refused payment
  // must not be remembered as credit for the topic.
  EXPECT_EQ(set(2, coins - 500).status, 403);
  EXPECT_EQ(set(3, 23).status, 403);
  EXPECT_FALSE(ownsTopic(23));
  EXPECT_EQ(server.get("categories/" + alice.id, &alice).body["items"][1].size(), 0u);
  EXPECT_EQ(amount("coins"), coins);

  // Amounts no pack gives, and paint for nothing after spending down.
  for (int64_t value : {bombs + 1, bombs + 11, bombs + 1000}) EXPECT_EQ(set(5, value).status, 403);
  // The refused amounts must leave the count alone, since the purchase that follows works from it.
  EXPECT_EQ(amount("bombs"), bombs);
  EXPECT_EQ(set(5, bombs + 25).status, 200);  // 400 - 200 leaves too few for the paint (250)
  EXPECT_EQ(set(2, coins - 200).status, 200);
  EXPECT_EQ(set(7, 1).status, 403);
  EXPECT_EQ(amount("paint"), 0);
}

TEST_P(Economy, CoinsRiseOnlyByARightGuess) {
  // Covers small and large rises, a fall of 7 that matches no purchase, and a negative total. The
  // rise of 20 is just what a right guess pays, and is still refused when asked for directly.
  for (int64_t forged : {coins + 1, coins + 20, coins + 100000, coins - 7, int64_t{-1}}) {
    EXPECT_EQ(set(2, forged).status, 403) << forged;
  }
  Player bob = server.signIn("bob");
  const auto session = server.createSession(bob, alice, "1");
  server.draw(bob, alice, session, server.firstQuestion(bob, "1"), makeJpeg(64, 64));
  const auto item = server.drawingToGuess(alice, session);
  // The session, player and drawing are all genuine and only the reward is raised, to 40 where a
  // right guess pays 20. The refusal must leave the turn open, as the proper end of the turn just
  // below still has to succeed.
  auto forged =
      server.post("gamesessions/alertaction",
                  "gsid=" + session + "&meid=" + alice.id +
                      "&status=2&started=1&guessright=1&contentitem=" + item + "&addcoins=40",
                  &alice);
  EXPECT_EQ(forged.status, 403);
  EXPECT_EQ(server.endTurn(alice, session, 2, "0", false).status, 200);
  // The turn is over: a right guess afterwards pays nothing.
  EXPECT_EQ(server.endTurn(alice, session, 2, item, true).status, 409);
  EXPECT_EQ(amount("coins"), coins);
}

TEST_P(Economy, TwoRightGuessesAtOncePayOnce) {
  Player bob = server.signIn("bob");
  const auto session = server.createSession(bob, alice, "1");
  server.draw(bob, alice, session, server.firstQuestion(bob, "1"), makeJpeg(64, 64));
  const auto item = server.drawingToGuess(alice, session);
  std::vector<Reply> replies(4);
  std::vector<std::thread> threads;
  for (auto& reply : replies) {
    threads.emplace_back([&] { reply = server.endTurn(alice, session, 2, item, true); });
  }
  for (auto& t : threads) t.join();
  // One of them pays; the others, repeats of the request that ended the turn, get its answer.
  for (const auto& reply : replies) {
    EXPECT_EQ(reply.status, 200) << reply.raw;
    EXPECT_EQ(reply.body["coins"], std::to_string(coins + 20));
  }
  EXPECT_EQ(amount("coins"), coins + 20);
}

TEST_P(Economy, BombsAreUsedOneAtATime) {
  EXPECT_EQ(set(5, bombs - 1).body["items"]["value"], std::to_string(bombs - 1));
  // A request that claims several at once still uses one.
  EXPECT_EQ(set(5, 0).body["items"]["value"], std::to_string(bombs - 2));
  EXPECT_EQ(amount("bombs"), bombs - 2);
}

TEST_P(Economy, NoBombIsUsedWhenNoneAreLeft) {
  // Goes down one bomb per request, because a single request for 0 would use only one, as the test
  // above shows.
  for (int64_t left = bombs; left > 0; --left) ASSERT_EQ(set(5, left - 1).status, 200);
  // From a count of 0, -1 is what a client asks for when it uses one more bomb, and -2 is further
  // below still. Both must be refused and leave the count at 0.
  for (int64_t asked : {int64_t{-1}, int64_t{0} - 2}) {
    const auto refused = set(5, asked);
    EXPECT_EQ(refused.status, 403) << asked;
    EXPECT_EQ(refused.body["error"], true);
  }
  EXPECT_EQ(amount("bombs"), 0);
}

INSTANTIATE_TEST_SUITE_P(Engines, Economy, bothEngines(), engineName);

}  // namespace
}  // namespace quillora::test
