// The coin shop behind a connection cut half-way through every reply while the faults are on (the
// server has acted by then), the real game against the real server: a purchase whose two answers
// and the inventory read after them are all lost is sold all the same, and the next purchase
// reads the inventory before it works out its amounts, so it buys ten more bombs rather than
// sending the same amounts again, which the server would take as nothing bought.
#include <gtest/gtest.h>

#include <string>

#include "driven_games.h"
#include "fault_proxy_run.h"
#include "game_run.h"
#include "live_server.h"

namespace {

using quillora::test::DrivenGames;
using quillora::test::LiveServer;

// From the menu, "Bombs x 10" as far as its confirmation.
const char* const kChooseTenBombs = R"(tap "SHOP"
waitfor "Bombs x 10" 5
settle
tap "100 coins"
waitfor "This item costs 100 coins" 5
)";

TEST(Shop, APurchaseWhoseAnswersWereLostIsReadBackBeforeTheNext) {
  LiveServer server;
  const auto alice = server.signIn("alice", "", LiveServer::Terms::NotYet);
  const auto dir = e2e::freshDir("shop-lost");
  e2e::FaultProxy proxy(server, "drop", 1, {}, dir);
  ASSERT_FALSE(proxy.root().empty()) << proxy.log();
  DrivenGames games(proxy.root(), server.certFile(), dir);
  games.launch("alice");
  ASSERT_EQ(games.play("alice", e2e::kAgreed + "waitfor \"No game sessions in play\" 30\n" +
                                    "waitfor \"400\" 10\n" + kChooseTenBombs),
            "");

  // Sold, but neither answer nor the inventory comes back: the shop is back at its list.
  ASSERT_TRUE(proxy.on()) << proxy.log();
  ASSERT_EQ(games.play("alice", "tap \"OK, Buy now\"\nwaitfor \"Bombs x 25\" 30\n"), "");
  ASSERT_TRUE(proxy.off()) << proxy.log();
  EXPECT_EQ(e2e::inventory(server, alice, "coins"), 300);
  EXPECT_EQ(e2e::inventory(server, alice, "bombs"), 13);

  // The next pack is worked out from the server's figures.
  ASSERT_EQ(games.play("alice", std::string(R"(tap "100 coins"
waitfor "This item costs 100 coins" 5
tap "OK, Buy now"
waitfor "200" 10
waitfor "23" 5
)")),
            "");
  EXPECT_EQ(e2e::inventory(server, alice, "coins"), 200);
  EXPECT_EQ(e2e::inventory(server, alice, "bombs"), 23);
  EXPECT_EQ(games.quit("alice"), "");
}

}  // namespace
