// Play across machines: the server in a network namespace of its own, each game in another, on a
// bridge between them, so that nothing goes over the loopback of one host. The server is started
// with --public and the address and certificate it prints; the two players make their players in
// the sign-in sheet, become friends by an invitation code and play a whole round. It needs root
// (network namespaces); without it the test says so and is skipped.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "db.h"
#include "driven_games.h"
#include "live_server.h"
#include "spawn_logged.h"
#include "turns.h"

namespace {

namespace fs = std::filesystem;
using quillora::test::DrivenGames;
using quillora::test::LiveServer;
using namespace quillora::test::turns;

constexpr const char* kSubnet = "10.231.0.";  // inside the namespaces only

bool run(const std::string& command) {
  return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

// Three hosts and a switch: namespaces "quillora-PID-server", "-alice", "-bob" each with one
// interface on a bridge in "-switch". Removed again when done.
struct Hosts {
  std::string tag = "quillora-" + std::to_string(getpid());
  std::string whyNot;
  std::vector<std::string> made;

  Hosts() {
    if (geteuid() != 0) {
      whyNot = "it needs root to make network namespaces";
      return;
    }
    const std::string sw = name("switch");
    if (!add(sw) || !run("ip -n " + sw + " link add br0 type bridge") ||
        !run("ip -n " + sw + " link set br0 up")) {
      whyNot = "network namespaces cannot be made here (ip netns add failed)";
      return;
    }
    int host = 1;
    for (const char* who : {"server", "alice", "bob"}) {
      const std::string ns = name(who), port = std::string("p") + std::to_string(host);
      const std::string address = kSubnet + std::to_string(host++) + "/24";
      if (!add(ns) ||
          !run("ip -n " + ns + " link add eth0 type veth peer name " + port + " netns " + sw) ||
          !run("ip -n " + sw + " link set " + port + " master br0 up") ||
          !run("ip -n " + ns + " addr add " + address + " dev eth0") ||
          !run("ip -n " + ns + " link set eth0 up") || !run("ip -n " + ns + " link set lo up")) {
        whyNot = "the bridge between the namespaces cannot be set up";
        return;
      }
    }
  }
  ~Hosts() {
    for (const std::string& ns : made) run("ip netns del " + ns);
  }
  std::string name(const std::string& who) const { return tag + "-" + who; }
  bool add(const std::string& ns) {
    if (!run("ip netns add " + ns)) return false;
    made.push_back(ns);
    return true;
  }
  std::vector<std::string> in(const std::string& who) const {
    return {"ip", "netns", "exec", name(who)};
  }
};

// quillora-server in the server's namespace, as its operator starts it for friends elsewhere.
struct PublicServer {
  pid_t pid = -1;
  fs::path log;
  std::string root, caFile;

  PublicServer(const Hosts& hosts, const fs::path& data) : log(data.parent_path() / "server.log") {
    fs::create_directories(data);
    std::vector<std::string> args = hosts.in("server");
    for (const std::string& arg :
         {std::string(QUILLORA_SERVER_PROGRAM), std::string("--data"), data.string(),
          std::string("--public"), std::string(kSubnet) + "1", std::string("--port"),
          std::string("8443")})
      args.push_back(arg);
    pid = e2e::spawnLogged(args, log);
    // What it prints for the other players: the address and the certificate to trust.
    static const std::regex kJoin(R"(join with: scripts/play --server (\S+) --ca-file (\S+))");
    for (int i = 0; i < 300 && pid > 0 && root.empty(); ++i) {
      std::ifstream in(log);
      const std::string text((std::istreambuf_iterator<char>(in)), {});
      std::smatch join;
      if (std::regex_search(text, join, kJoin)) {
        root = join[1];
        caFile = join[2];
      } else {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
      }
    }
  }
  ~PublicServer() {
    if (pid <= 0) return;
    ::kill(pid, SIGTERM);
    ::waitpid(pid, nullptr, 0);
  }
  std::string output() const {
    std::ifstream in(log);
    return {std::istreambuf_iterator<char>(in), {}};
  }
};

// "Create a player" in the sign-in sheet, then the terms.
std::string createPlayer(const std::string& name) {
  return "waitfor \"Create a player\" 30\ntap \"Create a player\"\ntype " + quote(name) +
         "\nkey return\ntype \"seven oak lanterns\"\ntap \"Create a player\"\n" + kFirstSignIn;
}

std::string oneValue(const fs::path& file, const char* sql) {
  quillora::server::Database database(file.string());
  auto db = database.lease();
  auto row = db->query(sql);
  return row.step() ? row.text(0) : "";
}

// The players' evening: each makes a player in the sign-in sheet, Alice gives Bob her invitation
// code, Bob starts a game with his new friend and draws her, and she guesses it. `data` is the
// server's data dir, where the test reads Alice's code and the answer.
void makePlayersBecomeFriendsAndPlayARound(DrivenGames& games, const fs::path& data,
                                           const DrivenGames::How& alice,
                                           const DrivenGames::How& bob) {
  games.launch("alice", alice);
  ASSERT_EQ(games.play("alice", createPlayer("Alice Lee")), "");
  games.launch("bob", bob);
  ASSERT_EQ(games.play("bob", createPlayer("Bob Stone")), "");

  // Alice's code, as she would read it out to Bob.
  ASSERT_EQ(games.play("alice", R"(tap @"images/settingsButton.png"
waitfor "Add a friend" 10
tap "Add a friend"
waitfor "Your invitation code" 10
waitreplies "graph/" 10
)"),
            "");
  const std::string code =
      oneValue(data / "graph.db",
               "SELECT c.code FROM graph_invite_codes c JOIN graph_users u ON u.id = c.user_id "
               "WHERE u.name = 'Alice Lee'");
  ASSERT_EQ(code.size(), 9u);
  ASSERT_EQ(games.play("alice", "waitfor " + quote(code) + " 10\n"), "");
  ASSERT_EQ(games.play("bob", R"(tap @"images/settingsButton.png"
waitfor "Add a friend" 10
tap "Add a friend"
waitfor "Your invitation code" 10
tap "Name or invitation code"
type )" + quote(code) + R"(
tap "Add"
waitfor "You are friends now." 10
waitreplies "graph/" 10
key back
waitfor "About" 10
key back
waitfor "New Game" 10
)" + kNewGame + R"(tap "Friend"
waitfor "Invite Alice Lee" 10
tap "Invite Alice Lee"
waitfor "A game session has now been started with Alice" 10
tap "OK"
waitfor "make Alice famous" 10
)"),
            "");

  // The round: Bob draws Alice; she is told, and spells who she was turned into.
  ASSERT_EQ(games.play("bob", drawingTurn("make Alice famous", "I am waiting for Alice to guess")),
            "");
  ASSERT_EQ(games.play("alice", R"(key back
waitfor "About" 10
key back
waitfor "New Game" 10
waitfor "Guess who Bob's turned you into" 30
)"),
            "");
  const std::string answer =
      oneValue(data / "quillora.db",
               "SELECT q.value FROM usercontents u JOIN questions q ON q.id = u.question_id "
               "WHERE u.status = 0 ORDER BY u.id DESC LIMIT 1");
  ASSERT_FALSE(answer.empty());
  ASSERT_EQ(games.play("alice", "tap \"Guess who Bob's turned you into\"\nwaitfor \"Pass\" 10\n" +
                                    spell(answer) + R"(waitfor "You correctly guessed" 10
tap "OK"
waitfor "make Bob famous" 10
)"),
            "");
  ASSERT_EQ(games.quit("alice"), "");
  ASSERT_EQ(games.quit("bob"), "");
  EXPECT_EQ(oneValue(data / "quillora.db", "SELECT status FROM gamesessions"), "2");
}

TEST(AcrossHosts, TwoPlayersOnOtherHostsMakePlayersBecomeFriendsByACodeAndPlayARound) {
  Hosts hosts;
  if (!hosts.whyNot.empty()) GTEST_SKIP() << "skipped: " << hosts.whyNot;
  const fs::path dir = fs::path(testing::TempDir()) / (hosts.tag + "-across");
  fs::remove_all(dir);
  PublicServer server(hosts, dir / "server");
  ASSERT_FALSE(server.root.empty()) << server.output();
  EXPECT_EQ(server.root, "https://" + std::string(kSubnet) + "1:8443/");
  EXPECT_NE(server.output().find("SHA-256 fingerprint is "), std::string::npos);

  DrivenGames games(server.root, server.caFile, dir / "games");
  makePlayersBecomeFriendsAndPlayARound(games, dir / "server",
                                        {.testUser = false, .prefix = hosts.in("alice")},
                                        {.testUser = false, .prefix = hosts.in("bob")});
}

// The same on one machine, where network namespaces cannot be made.
TEST(AcrossHosts, TheSameEveningOnOneMachine) {
  LiveServer server;
  const fs::path dir =
      fs::path(testing::TempDir()) / ("quillora-evening-" + std::to_string(getpid()));
  fs::remove_all(dir);
  DrivenGames games(server.root(), server.certFile(), dir);
  makePlayersBecomeFriendsAndPlayARound(games, server.dataDir(), {.testUser = false},
                                        {.testUser = false});
}

}  // namespace
