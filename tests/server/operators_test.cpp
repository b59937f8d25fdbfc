// What an operator meets with instances on PostgreSQL, on a cluster of the test's own that it
// restarts and stops (ctest runs these through `postgres_cluster.sh run`, the test
// server_postgres_operators; elsewhere they skip): a restart under load answers no 500 and loses
// nothing acknowledged, while it is away the game and the health route say so, an instance
// started while PostgreSQL is away comes up when it does, and PgBouncer in transaction mode in
// front of it answers every request.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <future>
#include <map>
#include <mutex>
#include <regex>
#include <set>
#include <thread>

#include "live_server.h"

extern char** environ;

namespace quillora::test {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// The cluster `postgres_cluster.sh run` made for this program, for pg_ctlcluster.
std::string ownCluster() {
  const char* cluster = std::getenv("QUILLORA_TEST_CLUSTER");
  return cluster && testDatabase().url ? cluster : "";
}

#define QUILLORA_REQUIRE_OWN_CLUSTER()                                                       \
  if (ownCluster().empty())                                                                  \
  GTEST_SKIP() << "needs a PostgreSQL cluster of its own, which it restarts: ctest runs it " \
                  "as server_postgres_operators"

// pg_ctlcluster ACTION on the test's cluster; a stopped cluster is started again at the end.
class Cluster {
 public:
  ~Cluster() {
    if (stopped_) control("start");
  }
  // Stopped, then started: pg_ctlcluster's own restart can find the old server still there.
  void restart() {
    control("stop -m fast");
    control("start");
  }
  void stop() {
    control("stop -m fast");
    stopped_ = true;
  }
  void start() {
    control("start");
    stopped_ = false;
  }

 private:
  static void control(const std::string& action) {
    const auto out = fs::path(testing::TempDir()) / ("pg_ctlcluster-" + std::to_string(getpid()));
    const std::string command =
        "pg_ctlcluster " + ownCluster() + " " + action + " >" + out.string() + " 2>&1";
    const int status = std::system(command.c_str());
    std::ifstream in(out);
    ASSERT_EQ(status, 0) << command << ": " << std::string(std::istreambuf_iterator<char>(in), {});
  }
  bool stopped_ = false;
};

// A line the server wrote, as operators read it: the time, the instance's name, the event.
bool loggedWithTimeAndName(const std::string& log, const std::string& event) {
  const std::regex line(R"((^|\n)\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z [^ \n]+:[^ \n]+ [^\n]*)" +
                        event);
  return std::regex_search(log, line);
}

template <class Condition>
bool waitFor(Condition condition, std::chrono::seconds most) {
  const auto end = std::chrono::steady_clock::now() + most;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(20ms);
  }
  return true;
}

Reply newGame(LiveServer& to, const Player& self, const Player& other, const std::string& topic) {
  return to.post("gamesessions",
                 form({{"player1_id", self.id},
                       {"category", topic},
                       {"player2_id", other.id},
                       {"status", "1"},
                       {"started", "1"},
                       {"challenger", self.id}}),
                 &self);
}

TEST(Operators, ARestartOfPostgresUnderLoadAnswersNo500AndLosesNothing) {
  QUILLORA_REQUIRE_OWN_CLUSTER();
  const nlohmann::json settings = {{"startingBombs", 1000000},
                                   {"gamesPerHour", 1000000},
                                   {"maxSessionsPerPlayer", 1000000},
                                   {"strangerChallengesPerDay", 1000000}};
  LiveServer first(server::Engine::Postgres, settings);
  LiveServer second(LiveServer::Beside{first, true}, settings);
  LiveServer idle(LiveServer::Beside{first}, settings);  // asked nothing until it is over
  QUILLORA_REQUIRE_RUNNING(second);
  signal(SIGPIPE, SIG_IGN);

  struct Load {
    Player self, other;
    std::vector<std::string> sessions;  // acknowledged new games
    int64_t bombsUsed = 0, sent = 0;
    std::map<int, int> statuses;
    int unavailableWithoutRetryAfter = 0;
  };
  std::vector<Load> loads;
  for (const std::string who : {"alice", "bob", "carol", "dave"}) {
    loads.push_back({first.signIn(who), {}, {}, 0, 0, {}, 0});
  }
  for (size_t i = 0; i < loads.size(); ++i) loads[i].other = loads[(i + 1) % loads.size()].self;
  std::atomic<bool> stop{false};
  std::atomic<int> acknowledged{0};
  std::vector<std::thread> threads;
  for (auto& load : loads) {
    threads.emplace_back([&] {
      for (int n = 0; !stop; ++n) {
        LiveServer& to = n % 2 ? second : first;
        ++load.sent;
        const bool game = n % 4 < 2;
        const Reply reply = game
                                ? newGame(to, load.self, load.other, std::to_string(1 + n / 2 % 20))
                                : to.post("inventories/" + load.self.id + "/5/0", "", &load.self);
        ++load.statuses[reply.status];
        if (reply.status != 200) continue;
        ++acknowledged;
        if (game) {
          load.sessions.push_back(reply.body["items"]["id"]);
        } else {
          ++load.bombsUsed;
        }
      }
    });
  }
  ASSERT_TRUE(waitFor([&] { return acknowledged >= 100; }, 20s));
  Cluster cluster;
  cluster.restart();
  // Back: every instance answers again within a moment, and keeps on answering.
  const int before = acknowledged;
  EXPECT_TRUE(waitFor([&] { return acknowledged >= before + 100; }, 10s));
  stop = true;
  for (auto& t : threads) t.join();
  const auto alice = loads[0].self;
  EXPECT_EQ(idle.get("inventories/player/" + alice.id, &alice).status, 200);
  EXPECT_EQ(idle.get("checkconnection").status, 200);

  for (const auto& load : loads) {
    SCOPED_TRACE(load.self.fbid);
    // Refusals by the rules (a topic for sale) are no matter here; a failure of the server is.
    for (const auto& [status, count] : load.statuses) {
      EXPECT_TRUE(status < 500 || status == 503) << count << " answered " << status;
    }
    EXPECT_GT(load.statuses.at(200), 0);
    const auto fetched = first.get("gamesessions/fetch/" + load.self.id, &load.self);
    std::set<std::string> kept;
    for (const auto& s : fetched.body["items"]) kept.insert(s["id"].get<std::string>());
    for (const auto& id : load.sessions) EXPECT_TRUE(kept.contains(id)) << "session " << id;
    const auto inventory = first.get("inventories/player/" + load.self.id, &load.self);
    int64_t bombs = -1;
    for (const auto& entry : inventory.body["items"]) {
      if (entry["item"]["name"] == "bombs") bombs = std::stoll(entry["value"].get<std::string>());
    }
    EXPECT_LE(bombs, 1000000 - load.bombsUsed);
    EXPECT_GE(bombs, 1000000 - load.sent);
  }
  // The instance in its own process said when the database went and came back, and its
  // --quiet left those lines in.
  const auto log = second.log();
  EXPECT_TRUE(loggedWithTimeAndName(log, "error database-away: the database is away")) << log;
  EXPECT_TRUE(loggedWithTimeAndName(log, "the database is back after")) << log;
}

TEST(Operators, AnInstanceStartedWhilePostgresIsAwayComesUpWithIt) {
  QUILLORA_REQUIRE_OWN_CLUSTER();
  Cluster cluster;
  cluster.stop();
  LiveServer::At at(*testDatabase().url);
  at.ownProcess = true;
  at.awaitStart = false;
  LiveServer server(at);
  EXPECT_TRUE(
      waitFor([&] { return server.log().find("trying again in 1.0 s") != std::string::npos; }, 20s))
      << server.log();
  cluster.start();
  server.awaitListening();
  ASSERT_TRUE(server.running());
  EXPECT_TRUE(loggedWithTimeAndName(server.log(), "waiting for the database: cannot connect"))
      << server.log();
  const auto alice = server.signIn("alice");
  EXPECT_EQ(server.get("inventories/player/" + alice.id, &alice).status, 200);
}

TEST(Operators, WhilePostgresIsAwayTheGameAndItsHealthSay503AndComeBackWithIt) {
  QUILLORA_REQUIRE_OWN_CLUSTER();
  LiveServer server(server::Engine::Postgres);
  QUILLORA_REQUIRE_RUNNING(server);
  const auto alice = server.signIn("alice");
  const auto health = [&] { return server.raw("GET", "/health", {}); };
  EXPECT_EQ(health().status, 200);
  EXPECT_EQ(health().body["database"], "up");
  Cluster cluster;
  cluster.stop();
  // The balancer and the game see the truth within a moment, and are told when to ask again.
  EXPECT_TRUE(waitFor([&] { return server.get("checkconnection").status == 503; }, 10s));
  const auto away = health();
  EXPECT_EQ(away.status, 503);
  EXPECT_EQ(away.body["database"], "down");
  EXPECT_EQ(away.retryAfter, "5");
  EXPECT_GE(away.body["failures"].value("database-away", 0), 1) << away.raw;
  for (const auto& path : {"inventories/player/" + alice.id, "gamesessions/fetch/" + alice.id}) {
    const auto asked = std::chrono::steady_clock::now();
    const auto refused = server.get(path, &alice);
    EXPECT_EQ(refused.status, 503) << path;
    EXPECT_EQ(refused.retryAfter, "5") << path;
    EXPECT_LT(std::chrono::steady_clock::now() - asked, 1s) << path << " waited";
  }
  cluster.start();
  EXPECT_TRUE(waitFor([&] { return server.get("checkconnection").status == 200; }, 10s));
  EXPECT_EQ(health().status, 200);
  EXPECT_EQ(server.get("inventories/player/" + alice.id, &alice).status, 200);
}

// PgBouncer (Debian's pgbouncer) in transaction mode in front of the cluster, on a free port.
class PgBouncer {
 public:
  PgBouncer(const std::string& database, const fs::path& dir) : dir_(dir) {
    fs::create_directories(dir_);
    fs::permissions(dir_, fs::perms::all, fs::perm_options::add);  // its own user writes here
    port_ = freePort();
    std::ofstream(dir_ / "pgbouncer.ini")
        << "[databases]\nquillora = host=" << env("PGHOST") << " port=" << env("PGPORT")
        << " dbname=" << database << " user=" << env("PGUSER") << " password=" << env("PGPASSWORD")
        << "\n[pgbouncer]\nlisten_addr = 127.0.0.1\nlisten_port = " << port_
        << "\nunix_socket_dir =\nauth_type = any\npool_mode = transaction\n"
           "default_pool_size = 8\nmax_client_conn = 200\nlogfile = "
        << (dir_ / "pgbouncer.log").string() << "\n";
    fs::permissions(dir_ / "pgbouncer.ini", fs::perms::owner_read | fs::perms::others_read,
                    fs::perm_options::add);
    std::vector<std::string> args = {"pgbouncer", (dir_ / "pgbouncer.ini").string()};
    // It refuses to run as root.
    if (geteuid() == 0) args.insert(args.begin() + 1, {"-u", "postgres"});
    std::vector<char*> argv;
    for (auto& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    if (posix_spawnp(&pid_, "pgbouncer", nullptr, nullptr, argv.data(), environ) != 0) pid_ = 0;
  }
  ~PgBouncer() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
  }
  static bool installed() { return std::system("command -v pgbouncer >/dev/null 2>&1") == 0; }
  std::string url() const {
    return "postgresql://" + env("PGUSER") + "@127.0.0.1:" + std::to_string(port_) + "/quillora";
  }
  bool ready() const {
    return waitFor(
        [&] {
          try {
            return server::Database(url(), 1).lease()->alive(true);
          } catch (const std::exception&) {
            return false;  // not listening yet
          }
        },
        10s);
  }

 private:
  static std::string env(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
  }
  static int freePort() {
    const int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address);
    getsockname(s, reinterpret_cast<sockaddr*>(&address), &length);
    close(s);
    return ntohs(address.sin_port);
  }
  fs::path dir_;
  int port_ = 0;
  pid_t pid_ = 0;
};

TEST(Operators, BehindPgBouncerInTransactionModeEveryRequestIsAnswered) {
  QUILLORA_REQUIRE_OWN_CLUSTER();
  if (!PgBouncer::installed()) GTEST_SKIP() << "pgbouncer not found (Debian package pgbouncer)";
  server::Database admin(*testDatabase().url, 1);
  admin.lease()->script("DROP DATABASE IF EXISTS quillora_bouncer");
  admin.lease()->script("CREATE DATABASE quillora_bouncer");
  {
    PgBouncer bouncer("quillora_bouncer",
                      fs::path(testing::TempDir()) / ("pgbouncer-" + std::to_string(getpid())));
    ASSERT_TRUE(bouncer.ready());
    // Strangers among them start games with each other far more often than a day allows.
    const nlohmann::json settings = {{"pushPollHoldMs", 20000},
                                     {"strangerChallengesPerDay", 1000000}};
    LiveServer first(LiveServer::At(bouncer.url()), settings);
    LiveServer second(LiveServer::Beside{first}, settings);
    ASSERT_TRUE(second.running());
    const auto appId = first.settings().pushAppId();
    const auto bobDevice = second.raw("PUT", "/push/deviceToken", {{"x-pushbots-appid", appId}},
                                      R"({"token": "bob-device", "platform": "1"})");
    ASSERT_EQ(bobDevice.status, 201) << bobDevice.raw;

    // Players on both instances at once, every request of a kind the game sends.
    const auto bob = second.signIn("bob", "bob-device");  // told only of the game at the end
    std::vector<Player> players;
    for (const std::string who : {"alice", "carol", "dave", "erin", "frank", "gina"}) {
      players.push_back(first.signIn(who));
    }
    std::mutex mutex;
    std::map<std::string, int> failures;
    std::vector<std::thread> threads;
    for (size_t p = 0; p < players.size(); ++p) {
      threads.emplace_back([&, p] {
        const Player& self = players[p];
        const Player& other = players[(p + 2) % players.size()];
        for (int n = 0; n < 500; ++n) {
          LiveServer& to = n % 2 ? second : first;
          const Reply reply = n % 10 == 0  ? newGame(to, self, other, "1")
                              : n % 3 == 0 ? to.post("inventories/" + self.id + "/5/0", "", &self)
                              : n % 3 == 1 ? to.get("gamesessions/fetch/" + self.id, &self)
                                           : to.get("inventories/player/" + self.id, &self);
          if (reply.status == 200 || (reply.status == 403 && n % 3 == 0)) continue;  // no bombs
          std::lock_guard lock(mutex);
          ++failures[std::to_string(reply.status) + " " + reply.raw.substr(0, 200)];
        }
      });
    }
    for (auto& t : threads) t.join();
    EXPECT_TRUE(failures.empty()) << failures.begin()->first;

    // A poll waiting on the second hears of a game the first started: LISTEN cannot work
    // behind the pooler, so the instance looks for itself.
    auto poll = std::async(std::launch::async, [&] {
      return second.raw("GET", "/push/poll?token=bob-device&since=0",
                        {{"x-pushbots-appid", appId}});
    });
    ASSERT_TRUE(waitFor([&] { return second.openConnections() > 0; }, 5s));
    const auto started = std::chrono::steady_clock::now();
    ASSERT_EQ(newGame(first, players[0], bob, "1").status, 200);
    const auto polled = poll.get();
    EXPECT_LT(std::chrono::steady_clock::now() - started, 10s);
    ASSERT_EQ(polled.status, 200) << polled.raw;
    ASSERT_FALSE(polled.body["notifications"].empty()) << polled.raw;
    EXPECT_EQ(polled.body["notifications"].back()["payload"]["kind"], "created");
  }
  admin.lease()->script("DROP DATABASE quillora_bouncer WITH (FORCE)");
}

}  // namespace
}  // namespace quillora::test
