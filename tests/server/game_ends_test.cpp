// Games end: a player removes one and the other is told, one with no move for days ends by
// itself, and the bound on a player's games counts only those they made or accepted; strangers
// and scripts are held to a person's pace by flow limits, each answered 429 with Retry-After.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "flow_limits.h"
#include "live_server.h"
#include "util.h"

namespace quillora::test {
namespace {

using namespace std::chrono_literals;

const httplib::Headers kPushApp = {{"x-pushbots-appid", "5f0c0de0a1b2c3d4e5f60718"}};

Reply removeGame(LiveServer& server, const Player& as, const std::string& session) {
  return server.post("gamesessions/alertaction", "gsid=" + session + "&deleteme=1", &as);
}

// The kinds of the notifications that reached `device`, waiting for `count` of them.
std::vector<std::string> notified(LiveServer& server, const std::string& device, size_t count) {
  std::vector<std::string> kinds;
  int64_t since = 0;
  while (kinds.size() < count) {
    auto poll = server.raw("GET", "/push/poll?token=" + device + "&since=" + std::to_string(since),
                           kPushApp);
    if (poll.status != 200 || poll.body["notifications"].empty()) break;
    for (const auto& n : poll.body["notifications"]) kinds.push_back(n["payload"]["kind"]);
    since = poll.body["next"];
  }
  return kinds;
}

class GameEnds : public testing::TestWithParam<server::Engine> {};

TEST_P(GameEnds, EitherPlayerRemovesAGameWhateverItsTurnAndTheOtherIsTold) {
  LiveServer server(GetParam());
  QUILLORA_REQUIRE_RUNNING(server);
  auto alice = server.signIn("alice", "alice-device");
  auto bob = server.signIn("bob", "bob-device");
  auto carol = server.signIn("carol");
  for (const auto* device : {"alice-device", "bob-device"}) {
    ASSERT_LT(server
                  .raw("PUT", "/push/deviceToken", kPushApp,
                       nlohmann::json{{"token", device}, {"platform", "1"}}.dump())
                  .status,
              300);
  }
  struct Case {
    const char* what;
    int drawings;  // turns played before the removal: none, or Alice's drawing
    bool byAlice;
  };
  const Case cases[] = {{"the maker, before a move", 0, true},
                        {"the other player, waiting to guess", 1, false},
                        {"the maker, waiting for a guess", 1, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const auto session = server.createSession(alice, bob, "1");
    if (c.drawings) {
      ASSERT_EQ(server.draw(alice, bob, session, server.firstQuestion(alice, "1"), makeJpeg(64, 64))
                    .status,
                200);
    }
    // Someone else's game is not theirs to end.
    EXPECT_EQ(removeGame(server, carol, session).status, 403);
    const Player& remover = c.byAlice ? alice : bob;
    const Player& other = c.byAlice ? bob : alice;
    const auto removed = removeGame(server, remover, session);
    ASSERT_EQ(removed.status, 200) << removed.raw;
    EXPECT_EQ(server.status(other, session), "gone");
    EXPECT_EQ(server.status(remover, session), "gone");
    // Sent again, its reply lost: the game is gone all the same.
    EXPECT_EQ(removeGame(server, remover, session).status, 404);
  }
  // Bob heard of each game, of Alice's drawings, and of the two she ended.
  EXPECT_EQ(notified(server, "bob-device", 7),
            (std::vector<std::string>{"created", "ended", "created", "drawn", "created", "drawn",
                                      "ended"}));
  EXPECT_EQ(notified(server, "alice-device", 1), std::vector<std::string>{"ended"});
  // The drawings stay in Alice's gallery.
  EXPECT_EQ(server.get("usercontents/gallery/" + alice.id, &alice).body["items"].size(), 2u);
}

TEST_P(GameEnds, AGameWithNoMoveForFourteenDaysEndsByItself) {
  LiveServer server(GetParam(), nlohmann::json{{"sweepSeconds", 1}});
  QUILLORA_REQUIRE_RUNNING(server);
  auto alice = server.signIn("alice");
  auto bob = server.signIn("bob");
  const auto idle = server.createSession(alice, bob, "1");
  const auto quiet = server.createSession(alice, bob, "2");
  const auto played = server.createSession(alice, bob, "3");
  const int64_t day = 86400, now = server::nowSeconds();
  {
    auto db = server.tables().lease();
    for (const auto& [session, age] :
         {std::pair{idle, 14 * day + 60}, {quiet, 14 * day - 3600}, {played, 20 * day}})
      db->exec("UPDATE gamesessions SET updated = ?2, created = ?2 WHERE id = ?1",
               {std::stoll(session), now - age});
  }
  // A move today keeps a game that had none for weeks.
  ASSERT_EQ(
      server.draw(alice, bob, played, server.firstQuestion(alice, "3"), makeJpeg(64, 64)).status,
      200);
  for (int i = 0; i < 1000 && server.status(bob, idle) != "gone"; ++i)
    std::this_thread::sleep_for(10ms);
  EXPECT_EQ(server.status(bob, idle), "gone");
  EXPECT_EQ(server.status(alice, idle), "gone");
  EXPECT_EQ(server.status(bob, quiet), "1");
  EXPECT_EQ(server.status(bob, played), "3");
}

// Games others started with a player fill no bound of theirs: only those they made or accepted
// (moved in) count, so throw-away accounts cannot shut a player out of new games.
TEST_P(GameEnds, APlayersBoundCountsTheGamesTheyMadeOrAccepted) {
  LiveServer server(GetParam(), nlohmann::json{{"maxSessionsPerPlayer", 2}});
  QUILLORA_REQUIRE_RUNNING(server);
  auto alice = server.signIn("alice");
  auto bob = server.signIn("bob");
  auto carol = server.signIn("carol");
  auto dave = server.signIn("dave");
  // Carol and Dave start games with Bob: Bob's bound is untouched, and he starts his own.
  for (const auto* from : {&carol, &dave})
    ASSERT_FALSE(server.createSession(*from, bob, "1").empty());
  const auto bobs = server.createSession(bob, alice, "1");
  ASSERT_FALSE(bobs.empty());
  // Alice's game with Bob waits for Bob's first move: it is not his yet.
  const auto alices = server.createSession(alice, bob, "2");
  ASSERT_FALSE(alices.empty());
  ASSERT_EQ(
      server.draw(alice, bob, alices, server.firstQuestion(alice, "2"), makeJpeg(64, 64)).status,
      200);
  EXPECT_FALSE(server.createSession(carol, bob, "3").empty());
  // Bob guesses: now he has accepted it, and with his own game his bound is reached.
  ASSERT_EQ(server.endTurn(bob, alices, 2, server.drawingToGuess(bob, alices), false).status, 200);
  const auto refused = server.post("gamesessions",
                                   form({{"player1_id", dave.id},
                                         {"category", "3"},
                                         {"player2_id", bob.id},
                                         {"status", "1"},
                                         {"started", "1"},
                                         {"challenger", dave.id}}),
                                   &dave);
  EXPECT_EQ(refused.status, 429) << refused.raw;
  EXPECT_EQ(refused.body["message"], "that player has too many games under way");
  // Ending one of his own makes room again.
  ASSERT_EQ(removeGame(server, bob, bobs).status, 200);
  EXPECT_FALSE(server.createSession(dave, bob, "3").empty());
}

// Friends start games with a player as often as they like; strangers only so often a day, and
// then not until the day is over.
TEST_P(GameEnds, StrangersChallengeAPlayerAFewTimesADayFriendsAsOftenAsTheyLike) {
  LiveServer server(GetParam(), nlohmann::json{{"strangerChallengesPerDay", 2}});
  QUILLORA_REQUIRE_RUNNING(server);
  auto bob = server.signIn("bob");
  auto alice = server.signIn("alice");  // a friend of Bob's on the social network
  for (const char* who : {"erin", "frank"}) {
    auto stranger = server.signIn(who);
    EXPECT_FALSE(server.createSession(stranger, bob, "1").empty()) << who;
  }
  auto gina = server.signIn("gina");
  const auto refused = server.post("gamesessions",
                                   form({{"player1_id", gina.id},
                                         {"category", "1"},
                                         {"player2_id", bob.id},
                                         {"status", "1"},
                                         {"started", "1"},
                                         {"challenger", gina.id}}),
                                   &gina);
  EXPECT_EQ(refused.status, 429) << refused.raw;
  ASSERT_FALSE(refused.retryAfter.empty());
  EXPECT_LE(std::stoll(refused.retryAfter), 86400);
  // Nor is Bob the stranger the server picks for anyone today.
  for (int i = 0; i < 10; ++i) {
    const auto picked = server.get("players/newplayer/" + gina.id, &gina).body["items"];
    ASSERT_EQ(picked.size(), 1u);
    EXPECT_NE(picked[0]["id"], bob.id);
  }
  // Gina may still start games with others, Alice with Bob, and Bob with Gina.
  EXPECT_FALSE(server.createSession(gina, alice, "1").empty());
  for (const char* topic : {"1", "2", "3"})
    EXPECT_FALSE(server.createSession(alice, bob, topic).empty());
  EXPECT_FALSE(server.createSession(bob, gina, "2").empty());
}

// Each flow limit: the requests a person can make in its window go through, one more is 429
// with a Retry-After no longer than the window.
TEST_P(GameEnds, FlowLimitsHoldScriptsToAPersonsPace) {
  struct Case {
    const char* what;
    const char* setting;
    int64_t window;
    // One more of the limited requests; `n` counts from 0.
    std::function<Reply(LiveServer&, const Player&, const Player&, int n)> request;
  };
  const Case cases[] = {
      {"sign-ins with unknown tokens, per address", "unknownSignInsPerAddress", 600,
       [](LiveServer& s, const Player& alice, const Player&, int n) {
         return s.post("players/findbyfb/" + alice.fbid,
                       form({{"name", "alice"}, {"fbtoken", "forged-" + std::to_string(n)}}));
       }},
      {"pictures, per player", "uploadsPerHour", 3600,
       [](LiveServer& s, const Player& alice, const Player&, int) {
         return s.upload(alice, makeJpeg(64, 64), {{"byplayer_id", alice.id}, {"status", "2"}});
       }},
      {"ends of guessing turns, per player", "turnsPerHour", 3600,
       [](LiveServer& s, const Player& alice, const Player& bob, int) {
         const auto session = s.createSession(alice, bob, "1");
         s.draw(alice, bob, session, s.firstQuestion(alice, "1"), makeJpeg(64, 64));
         return s.endTurn(bob, session, 2, s.drawingToGuess(bob, session), true);
       }},
  };
  constexpr int kMost = 3;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    LiveServer server(GetParam(), nlohmann::json{{c.setting, kMost}});
    QUILLORA_REQUIRE_RUNNING(server);
    auto alice = server.signIn("alice");
    auto bob = server.signIn("bob");
    for (int n = 0; n < kMost; ++n) {
      const auto reply = c.request(server, alice, bob, n);
      EXPECT_NE(reply.status, 429) << n << ": " << reply.raw;
    }
    const auto refused = c.request(server, alice, bob, kMost);
    EXPECT_EQ(refused.status, 429) << refused.raw;
    EXPECT_EQ(refused.body["error"], true);
    ASSERT_FALSE(refused.retryAfter.empty());
    EXPECT_GE(std::stoll(refused.retryAfter), 1);
    EXPECT_LE(std::stoll(refused.retryAfter), c.window);
  }
}

INSTANTIATE_TEST_SUITE_P(Engines, GameEnds, bothEngines(), engineName);

// A home or a phone on IPv6 is given a /64 whole: its addresses count as one client.
TEST(FlowLimits, AnAddressCountsAsTheClientThatHoldsIt) {
  const std::pair<const char*, const char*> cases[] = {
      {"127.0.0.1", "127.0.0.1"},
      {"203.0.113.9", "203.0.113.9"},
      {"::ffff:203.0.113.9", "203.0.113.9"},
      {"2001:db8:1:2:aaaa:bbbb:cccc:dddd", "2001:db8:1:2::/64"},
      {"2001:db8:1:2::1", "2001:db8:1:2::/64"},
      {"::1", "::/64"},
      {"not an address", "not an address"},
  };
  for (const auto& [address, client] : cases)
    EXPECT_EQ(server::clientOf(address), client) << address;
}

}  // namespace
}  // namespace quillora::test
