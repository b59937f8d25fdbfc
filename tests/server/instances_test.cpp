// Two instances on one PostgreSQL, as a deployment behind a load balancer runs them: what one
// writes the other reads at once, any signs in any player and a poll on one hears what the other
// sent, racing requests split across both keep the economy's rules, the sign-in limits count the
// tries made through both, and an instance killed under load loses no write it acknowledged. A
// table locked for long is answered within the lock time-out.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <functional>
#include <future>
#include <latch>
#include <map>
#include <set>
#include <thread>

#include "graph/sign_in_limits.h"
#include "live_server.h"

namespace quillora::test {
namespace {

using namespace std::chrono_literals;

int64_t amount(LiveServer& server, const Player& as, const std::string& name) {
  const auto reply = server.get("inventories/player/" + as.id, &as);
  for (const auto& entry : reply.body["items"]) {
    if (entry["item"]["name"] == name) return std::stoll(entry["value"].get<std::string>());
  }
  return -1;
}

Reply setAmount(LiveServer& server, const Player& as, int item, int64_t value) {
  return server.post(
      "inventories/" + as.id + "/" + std::to_string(item) + "/" + std::to_string(value), "", &as);
}

std::set<std::string> sessionIds(LiveServer& server, const Player& as) {
  std::set<std::string> ids;
  const auto reply = server.get("gamesessions/fetch/" + as.id, &as);
  for (const auto& s : reply.body["items"]) {
    ids.insert(s["id"].get<std::string>());
  }
  return ids;
}

TEST(Instances, AWriteThroughOneIsReadThroughTheOtherAtOnce) {
  LiveServer first(server::Engine::Postgres);
  LiveServer second(LiveServer::Beside{first});
  QUILLORA_REQUIRE_RUNNING(second);
  const auto alice = first.signIn("alice");
  const auto bob = second.signIn("bob");  // the first's Graph vouches for him
  EXPECT_EQ(first.get("inventories/player/" + bob.id, &bob).status, 200);

  // Each instance keeps bob's list; a write through the other drops it.
  const auto before = second.get("gamesessions/fetch/" + bob.id, &bob);
  EXPECT_EQ(before.status, 200) << before.raw;
  EXPECT_TRUE(before.body["items"].empty());
  const auto session = first.createSession(alice, bob, "1");
  EXPECT_EQ(sessionIds(second, bob), std::set<std::string>{session});

  const auto drawn =
      first.draw(alice, bob, session, first.firstQuestion(alice, "1"), makeJpeg(320, 320));
  ASSERT_EQ(drawn.status, 200) << drawn.raw;
  EXPECT_EQ(second.status(bob, session), "3");
  const std::string link = drawn.body["items"]["link"];
  const std::string folder = link.substr(0, link.rfind('/'));
  for (const auto& version :
       {link, folder + "/thumbs/drawing.jpg", folder + "/social/drawing.jpg"}) {
    EXPECT_EQ(second.get(version).raw, first.get(version).raw) << version;
    EXPECT_EQ(second.get(version).status, 200) << version;
  }

  const auto item = second.drawingToGuess(bob, session);
  const auto coins = first.coins(bob);
  ASSERT_EQ(second.endTurn(bob, session, 2, item, true).status, 200);
  EXPECT_EQ(first.coins(bob), coins + 20);
  EXPECT_EQ(first.status(alice, session), "2");

  // A new name through the second shows at once in the list the first keeps for alice.
  ASSERT_EQ(
      second
          .post("players/findbyfb/" + bob.fbid, form({{"name", "Robert"}, {"fbtoken", bob.token}}))
          .status,
      200);
  EXPECT_EQ(first.get("gamesessions/fetch/" + alice.id, &alice).body["items"][0]["player2"]["name"],
            "Robert");

  ASSERT_EQ(setAmount(second, alice, 7, 1).status, 200);
  EXPECT_EQ(amount(first, alice, "paint"), 1);
  EXPECT_EQ(amount(first, alice, "coins"), 400 - 250);
}

TEST(Instances, FiftyRacingPurchasesAndGuessesKeepTheRules) {
  const nlohmann::json settings = {{"startingCoins", 2000}};
  LiveServer first(server::Engine::Postgres, settings);
  LiveServer second(LiveServer::Beside{first}, settings);
  QUILLORA_REQUIRE_RUNNING(second);
  const auto alice = first.signIn("alice");
  const auto bob = first.signIn("bob");
  // Ten drawings of bob's for alice to guess.
  std::vector<std::pair<std::string, std::string>> toGuess;
  for (int i = 0; i < 10; ++i) {
    const auto session = first.createSession(bob, alice, "1");
    ASSERT_EQ(
        first.draw(bob, alice, session, first.firstQuestion(bob, "1"), makeJpeg(64, 64)).status,
        200);
    toGuess.emplace_back(session, first.drawingToGuess(alice, session));
  }
  const int64_t bombs = amount(first, alice, "bombs");  // 3

  // Every right guess twice, and ten of each purchase and of bomb uses, half through each
  // instance, all sent at once.
  struct Request {
    std::string what;
    std::function<Reply(LiveServer&)> send;
    int status = 0;
    nlohmann::json body = nullptr;
  };
  std::vector<Request> requests;
  for (const auto& [session, item] : toGuess) {
    for (int twice = 0; twice < 2; ++twice) {
      requests.push_back({"guess " + session, [&, session = session, item = item](LiveServer& s) {
                            return s.endTurn(alice, session, 2, item, true);
                          }});
    }
  }
  for (int i = 0; i < 10; ++i) {
    requests.push_back({"paint", [&](LiveServer& s) { return setAmount(s, alice, 7, 1); }});
    requests.push_back({"topic", [&](LiveServer& s) { return setAmount(s, alice, 3, 23); }});
    requests.push_back({"bomb", [&](LiveServer& s) { return setAmount(s, alice, 5, -1); }});
  }
  ASSERT_EQ(requests.size(), 50u);
  std::latch start(static_cast<std::ptrdiff_t>(requests.size()));
  std::vector<std::thread> threads;
  for (size_t i = 0; i < requests.size(); ++i) {
    threads.emplace_back([&, i] {
      start.arrive_and_wait();
      const auto reply = requests[i].send(i % 2 ? second : first);
      requests[i].status = reply.status;
      requests[i].body = reply.body;
    });
  }
  for (auto& t : threads) t.join();

  std::map<std::string, std::vector<int>> statuses;
  std::map<std::string, std::vector<nlohmann::json>> bodies;
  for (const auto& r : requests) {
    statuses[r.what].push_back(r.status);
    bodies[r.what].push_back(r.body);
  }
  for (const auto& [session, item] : toGuess) {
    // One pays; the other, a repeat of the request that ended the turn, is answered as it was.
    const auto& pair = bodies["guess " + session];
    EXPECT_EQ(statuses["guess " + session], (std::vector<int>{200, 200}));
    EXPECT_EQ(pair[0], pair[1]);
    EXPECT_EQ(second.status(alice, session), "2");
  }
  EXPECT_EQ(statuses["paint"], std::vector<int>(10, 200)) << "bought once, then already owned";
  EXPECT_EQ(statuses["topic"], std::vector<int>(10, 200));
  EXPECT_EQ(std::count(statuses["bomb"].begin(), statuses["bomb"].end(), 200), bombs);
  EXPECT_EQ(std::count(statuses["bomb"].begin(), statuses["bomb"].end(), 403), 10 - bombs);

  for (LiveServer* server : {&first, &second}) {
    EXPECT_EQ(amount(*server, alice, "coins"), 2000 + 10 * 20 - 250 - 500);
    EXPECT_EQ(amount(*server, alice, "bombs"), 0);
    EXPECT_EQ(amount(*server, alice, "paint"), 1);
    EXPECT_EQ(server->get("purchases/player/" + alice.id, &alice).body["items"].size(), 2u);
  }
}

TEST(Instances, KillingOneUnderLoadLosesNoAcknowledgedWrite) {
  const nlohmann::json settings = {{"startingBombs", 1000000},
                                   {"gamesPerHour", 1000000},
                                   {"maxSessionsPerPlayer", 1000000},
                                   {"strangerChallengesPerDay", 1000000}};
  LiveServer first(server::Engine::Postgres, settings);
  LiveServer second(LiveServer::Beside{first, true}, settings);
  QUILLORA_REQUIRE_RUNNING(second);
  // The client writes to connections the killed instance leaves behind: an error, not a signal.
  signal(SIGPIPE, SIG_IGN);

  // Each thread plays as a player of its own, starting new games and using bombs, its
  // requests taking turns between the instances; what was acknowledged is counted.
  struct Load {
    Player self, other;
    std::vector<std::string> sessions;  // acknowledged new games (or repeats of one)
    int64_t bombsUsed = 0, sent = 0;
  };
  std::vector<Load> loads;
  for (const std::string who : {"alice", "bob", "carol", "dave", "erin", "frank"}) {
    loads.push_back({first.signIn(who), {}, {}, 0, 0});
  }
  for (size_t i = 0; i < loads.size(); ++i) loads[i].other = loads[(i + 1) % loads.size()].self;
  std::atomic<bool> stop{false};
  std::atomic<int> acknowledgedBySecond{0};
  std::vector<std::thread> threads;
  for (auto& load : loads) {
    threads.emplace_back([&] {
      for (int n = 0; !stop; ++n) {
        LiveServer& to = n % 2 ? second : first;
        ++load.sent;
        const auto topic = std::to_string(1 + n / 2 % 20);
        Reply reply = n % 4 < 2 ? to.post("gamesessions",
                                          form({{"player1_id", load.self.id},
                                                {"category", topic},
                                                {"player2_id", load.other.id},
                                                {"status", "1"},
                                                {"started", "1"},
                                                {"challenger", load.self.id}}),
                                          &load.self)
                                : setAmount(to, load.self, 5, 0);
        if (reply.status != 200) continue;
        if (&to == &second) ++acknowledgedBySecond;
        if (n % 4 < 2) {
          load.sessions.push_back(reply.body["items"]["id"]);
        } else {
          ++load.bombsUsed;
        }
      }
    });
  }
  // Killed while requests to it are in flight, once it has acknowledged a good many (within half a
  // minute, however busy the machine).
  for (int i = 0; i < 1500 && acknowledgedBySecond < 150; ++i) std::this_thread::sleep_for(20ms);
  EXPECT_GE(acknowledgedBySecond, 150);
  second.kill();
  std::this_thread::sleep_for(300ms);
  stop = true;
  for (auto& t : threads) t.join();

  for (const auto& load : loads) {
    SCOPED_TRACE(load.self.fbid);
    const auto kept = sessionIds(first, load.self);
    for (const auto& id : load.sessions) EXPECT_TRUE(kept.contains(id)) << "session " << id;
    // Every acknowledged bomb is used; an unanswered request may have used one too.
    const int64_t left = amount(first, load.self, "bombs");
    EXPECT_LE(left, 1000000 - load.bombsUsed);
    EXPECT_GE(left, 1000000 - load.sent);
  }
}

TEST(Instances, AnyInstanceSignsInAnyPlayerAndOneThatWouldSplitThemDoesNotStart) {
  LiveServer first(server::Engine::Postgres);
  LiveServer second(LiveServer::Beside{first});
  QUILLORA_REQUIRE_RUNNING(second);
  // A test user of the second's Graph, signed in through the first, plays through the second.
  const auto [fbid, token] = second.graphUser("carol");
  EXPECT_EQ(first.graphUser("carol"), std::make_pair(fbid, token));
  const auto signedIn =
      first.post("players/findbyfb/" + fbid, form({{"name", "carol"}, {"fbtoken", token}}));
  ASSERT_EQ(signedIn.status, 200) << signedIn.raw;
  const Player carol{signedIn.body["items"]["id"], fbid, signedIn.body["items"]["blobid"], token};
  EXPECT_EQ(second.get("inventories/player/" + carol.id, &carol).status, 200);

  // An instance that would ask another Graph than the others refuses to start, saying which
  // setting it is.
  const auto dir =
      std::filesystem::path(testing::TempDir()) / ("quillora-split-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  std::ofstream(dir / "app.json") << R"({"graphBase": "https://127.0.0.1:1/graph/"})";
  server::ServerOptions options;
  options.dataDir = dir;
  options.database = first.database();
  options.settingsFile = dir / "app.json";
  options.log = false;
  try {
    server::GameServer split(options);
    ADD_FAILURE() << "an instance with another graphBase started";
  } catch (const std::exception& e) {
    EXPECT_NE(std::string(e.what()).find("graphBase differs"), std::string::npos) << e.what();
  }
  std::filesystem::remove_all(dir);
}

TEST(Instances, SignInLimitsCountEveryInstancesTriesAndOutlastARestart) {
  const auto guess = [](const std::string& name, int i) {
    return httplib::Params{{"name", name}, {"password", "guess number " + std::to_string(i)}};
  };
  struct Case {
    const char* what;
    int free;  // tries that pass before the limit meets them
    std::function<Reply(SignInService&, int)> attempt;
  } cases[] = {
      {"wrong passwords for one name", standin::SignInLimits::kFreePerName,
       [&](SignInService& s, int i) { return s.post("accounts/signin", guess("Zoë", i)); }},
      // Names of bytes that are not text, which the count keeps all the same.
      {"many names from one address", standin::SignInLimits::kFreePerAddress,
       [&](SignInService& s, int i) {
         return s.post("accounts/signin", guess("nobody \xff" + std::to_string(i), i));
       }},
      {"new players from one address", standin::SignInLimits::kCreationsPerHour,
       [](SignInService& s, int i) {
         return s.post("accounts", {{"name", "Player " + std::to_string(i)},
                                    {"password", "seven oak lanterns"}});
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    LiveServer first(server::Engine::Postgres);
    LiveServer second(LiveServer::Beside{first});
    QUILLORA_REQUIRE_RUNNING(second);
    SignInService one{first}, two{second};
    // Half the tries through each: together they reach the limit, on either.
    int n = 0;
    for (; n < c.free; ++n) EXPECT_NE(c.attempt(n % 2 ? two : one, n).status, 429) << n;
    for (SignInService* through : {&one, &two}) {
      const auto refused = c.attempt(*through, n);
      EXPECT_EQ(refused.status, 429) << refused.raw;
      EXPECT_FALSE(refused.retryAfter.empty());
    }

    // A restarted instance still counts them. A wait of a second may lapse while it restarts:
    // the try is then counted, and the next one waits twice as long, as it would not had the
    // count been forgotten.
    first.restart();
    auto kept = c.attempt(one, ++n);
    if (kept.status != 429) {
      kept = c.attempt(one, ++n);
      EXPECT_EQ(kept.retryAfter, "2");
    }
    EXPECT_EQ(kept.status, 429) << kept.raw;
  }
}

TEST(Instances, ANotificationSentThroughOneReachesAPollWaitingOnTheOther) {
  const nlohmann::json settings = {{"pushPollHoldMs", 20000}};
  LiveServer first(server::Engine::Postgres, settings);
  LiveServer second(LiveServer::Beside{first}, settings);
  QUILLORA_REQUIRE_RUNNING(second);
  const auto appId = first.settings().pushAppId();
  ASSERT_EQ(second
                .raw("PUT", "/push/deviceToken", {{"x-pushbots-appid", appId}},
                     R"({"token": "bob-device", "platform": "1"})")
                .status,
            201);
  const auto alice = first.signIn("alice");
  const auto bob = second.signIn("bob", "bob-device");
  auto poll = std::async(std::launch::async, [&] {
    return second.raw("GET", "/push/poll?token=bob-device&since=0", {{"x-pushbots-appid", appId}});
  });
  while (second.openConnections() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  const auto sent = std::chrono::steady_clock::now();
  const auto session = first.createSession(alice, bob, "1");
  const auto polled = poll.get();
  // Heard at the commit, long before the poll's 20 s were up.
  EXPECT_LT(std::chrono::steady_clock::now() - sent, std::chrono::seconds(5));
  ASSERT_EQ(polled.status, 200) << polled.raw;
  ASSERT_EQ(polled.body["notifications"].size(), 1u) << polled.raw;
  EXPECT_EQ(polled.body["notifications"][0]["payload"]["gamesession_id"], session);
}

TEST(Instances, ALockedTableIsAnsweredWithinTheLockTimeOut) {
  // One connection in the pool, so that a request waiting on the lock holds all there are.
  LiveServer server(
      server::Engine::Postgres,
      {{"databaseLockTimeoutMs", 1500}, {"databaseConnections", 1}, {"databaseWaitMs", 300}});
  QUILLORA_REQUIRE_RUNNING(server);
  const auto alice = server.signIn("alice");
  // A long migration, or a session that stopped halfway, holds the inventories.
  auto lock = server.tables().lease();
  lock->script("BEGIN; LOCK TABLE inventories IN ACCESS EXCLUSIVE MODE");
  const auto asked = std::chrono::steady_clock::now();
  auto blocked = std::async(std::launch::async,
                            [&] { return server.get("inventories/player/" + alice.id, &alice); });
  // While it waits on the lock, on a connection named for its instance, another request waits
  // for a free connection only a moment.
  auto watch = server.tables().lease();
  while (watch->integer("SELECT count(*) FROM pg_stat_activity WHERE wait_event_type = 'Lock' "
                        "AND application_name LIKE 'quillora %'") == 0) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  const auto busy = server.get("purchases/player/" + alice.id, &alice);
  EXPECT_EQ(busy.status, 503) << busy.raw;
  EXPECT_EQ(busy.retryAfter, "1");
  const auto answered = blocked.get();
  EXPECT_EQ(answered.status, 503) << answered.raw;
  EXPECT_EQ(answered.retryAfter, "5");
  EXPECT_LT(std::chrono::steady_clock::now() - asked, std::chrono::seconds(3));
  const auto asking = std::chrono::steady_clock::now();
  EXPECT_EQ(server.get("checkconnection").status, 200);  // the database is there
  EXPECT_LT(std::chrono::steady_clock::now() - asking, std::chrono::seconds(1));
  lock->script("ROLLBACK");
  EXPECT_EQ(server.get("inventories/player/" + alice.id, &alice).status, 200);
}

}  // namespace
}  // namespace quillora::test
