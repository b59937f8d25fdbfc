// Load on the game server: gamesessions/fetch/ for 1,000 players with 20 sessions each, driven
// by wrk over keep-alive HTTPS, against a trivial handler of the same HTTP library in the same
// run. Prints requests per second, p50 and p99 latency for both, and their ratio.
//
//   server_load [--cores 2] [--seconds 10] [--connections 16]
//
// The process hosting both servers is pinned to the first --cores CPUs; wrk runs on the others.
#include <httplib.h>
#include <sched.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <regex>
#include <string>
#include <thread>

#include "db.h"
#include "game_server.h"
#include "util.h"

namespace qs = quillora::server;
namespace fs = std::filesystem;

namespace {
constexpr int kPlayers = 1000;
constexpr int kSessionsAsFirst = 10;  // and as many as second: 20 each

struct Figures {
  double rps = 0, p50 = 0, p99 = 0;  // latencies in ms
};

double toMs(double value, const std::string& unit) {
  return unit == "us" ? value / 1000 : unit == "s" ? value * 1000 : value;
}

Figures runWrk(const std::string& url, const fs::path& script, int cores, int seconds,
               int connections) {
  const unsigned total = std::thread::hardware_concurrency();
  std::string pin;
  if (total > unsigned(cores) && system("command -v taskset >/dev/null 2>&1") == 0) {
    pin = "taskset -c " + std::to_string(cores) + "-" + std::to_string(total - 1) + " ";
  }
  const std::string command = pin + "wrk --latency -t2 -c" + std::to_string(connections) + " -d" +
                              std::to_string(seconds) + "s -s " + script.string() + " " + url +
                              " 2>&1";
  FILE* out = popen(command.c_str(), "r");
  if (!out) throw std::runtime_error("cannot run wrk");
  std::string text;
  char buffer[4096];
  while (size_t n = fread(buffer, 1, sizeof buffer, out)) text.append(buffer, n);
  pclose(out);

  Figures f;
  std::smatch m;
  static const std::regex kRps(R"(Requests/sec:\s+([0-9.]+))");
  static const std::regex kP50(R"(\s50%\s+([0-9.]+)(us|ms|s))");
  static const std::regex kP99(R"(\s99%\s+([0-9.]+)(us|ms|s))");
  static const std::regex kErrors(R"(Non-2xx or 3xx responses:\s+([0-9]+))");
  if (std::regex_search(text, m, kRps)) f.rps = std::stod(m[1]);
  if (std::regex_search(text, m, kP50)) f.p50 = toMs(std::stod(m[1]), m[2]);
  if (std::regex_search(text, m, kP99)) f.p99 = toMs(std::stod(m[1]), m[2]);
  if (std::regex_search(text, m, kErrors)) std::cerr << "non-2xx replies: " << m[1] << "\n";
  if (f.rps == 0) std::cerr << text;
  return f;
}

// Players with known proofs and their sessions, written straight into the tables.
void seed(const fs::path& dataDir, const std::string& token) {
  qs::Database database(qs::databaseFile(dataDir));
  auto db = database.lease();
  qs::Transaction tx(*db);
  const auto tokenHash = qs::sha256Hex(token);
  for (int i = 1; i <= kPlayers; ++i) {
    db->exec("INSERT INTO players(id, fbid, name, blobid, created) VALUES (?1, ?2, ?3, ?4, 0)",
             {int64_t{i}, "fb" + std::to_string(i), "Player " + std::to_string(i),
              std::string(64 - std::to_string(i).size(), 'b') + std::to_string(i)});
    db->exec("INSERT INTO player_tokens(player_id, token_hash, created) VALUES (?1, ?2, 0)",
             {int64_t{i}, tokenHash});
  }
  for (int i = 1; i <= kPlayers; ++i) {
    for (int k = 1; k <= kSessionsAsFirst; ++k) {
      int other = (i - 1 + k) % kPlayers + 1;
      db->exec(
          "INSERT INTO gamesessions(player1_id, player2_id, category_id, status, started, "
          "challenger, created, updated) VALUES (?1, ?2, ?3, ?4, 1, ?1, 0, 0)",
          {int64_t{i}, int64_t{other}, int64_t{1 + k % 3}, int64_t{1 + k % 4}});
    }
  }
  tx.commit();
}

void writeScript(const fs::path& file, const std::string& basic, const std::string& token,
                 bool fetch) {
  std::ofstream lua(file);
  lua << "local n = 0\n"
      << "request = function()\n";
  if (fetch) {
    lua << "  n = n % " << kPlayers << " + 1\n"
        << "  local blob = string.rep('b', 64 - #tostring(n)) .. n\n"
        << "  return wrk.format('GET', '/api/v1/gamesessions/fetch/' .. n, {\n"
        << "    ['Authorization'] = 'Basic " << basic << "', ['blobid'] = blob,\n"
        << "    ['fbtoken'] = '" << token << "'})\n";
  } else {
    lua << "  return wrk.format('GET', '/hello', {['Authorization'] = 'Basic " << basic << "'})\n";
  }
  lua << "end\n";
}

int option(int argc, char** argv, const std::string& name, int fallback) {
  for (int i = 1; i + 1 < argc; ++i) {
    if (argv[i] == name) return std::stoi(argv[i + 1]);
  }
  return fallback;
}
}  // namespace

int main(int argc, char** argv) {
  const int cores = option(argc, argv, "--cores", 2);
  const int seconds = option(argc, argv, "--seconds", 10);
  const int connections = option(argc, argv, "--connections", 16);
  if (system("command -v wrk >/dev/null 2>&1") != 0) {
    std::cerr << "server_load needs wrk (Debian package wrk)\n";
    return 1;
  }
  cpu_set_t set;
  CPU_ZERO(&set);
  for (int c = 0; c < cores; ++c) CPU_SET(c, &set);
  sched_setaffinity(0, sizeof set, &set);

  const fs::path dir = fs::temp_directory_path() / ("quillora-load-" + std::to_string(getpid()));
  fs::remove_all(dir);
  qs::ServerOptions options;
  options.dataDir = dir;
  options.log = false;
  qs::GameServer game(options);  // makes the tables and the certificate
  const std::string token = "bench-token";
  seed(dir, token);
  game.start();

  // The trivial handler: same library, same certificate, same connection settings.
  httplib::SSLServer trivial((dir / "cert.pem").c_str(), (dir / "key.pem").c_str());
  trivial.set_tcp_nodelay(true);
  trivial.set_keep_alive_max_count(100000);
  const size_t threads = game.settings().threads();
  trivial.new_task_queue = [threads] { return new httplib::ThreadPool(threads); };
  trivial.Get("/hello", [](const httplib::Request&, httplib::Response& res) {
    res.set_content("{\"error\":false}", "application/json");
  });
  const int trivialPort = trivial.bind_to_any_port("127.0.0.1");
  std::thread trivialThread([&] { trivial.listen_after_bind(); });

  const auto& s = game.settings();
  const std::string basic = qs::base64Encode(s.apiUser() + ":" + s.apiPassword());
  writeScript(dir / "fetch.lua", basic, token, true);
  writeScript(dir / "hello.lua", basic, token, false);

  const auto hello = runWrk("https://127.0.0.1:" + std::to_string(trivialPort), dir / "hello.lua",
                            cores, seconds, connections);
  const auto fetch = runWrk("https://127.0.0.1:" + std::to_string(game.port()), dir / "fetch.lua",
                            cores, seconds, connections);

  std::printf("server_load: %d players, %d sessions each, %d cores, %d connections, %ds\n",
              kPlayers, 2 * kSessionsAsFirst, cores, connections, seconds);
  std::printf("%-22s %10s %9s %9s\n", "handler", "req/s", "p50 ms", "p99 ms");
  std::printf("%-22s %10.0f %9.2f %9.2f\n", "trivial", hello.rps, hello.p50, hello.p99);
  std::printf("%-22s %10.0f %9.2f %9.2f\n", "gamesessions/fetch/", fetch.rps, fetch.p50, fetch.p99);
  std::printf("ratio fetch/trivial: %.2f (goal >= 0.50), fetch p99 %.2f ms (goal < 20)\n",
              hello.rps > 0 ? fetch.rps / hello.rps : 0.0, fetch.p99);

  trivial.stop();
  trivialThread.join();
  game.stop();
  fs::remove_all(dir);
  return 0;
}
