// Load on the game server, driven by wrk over keep-alive HTTPS on loopback, against a trivial
// handler of the same core in the same run:
//   - gamesessions/fetch/ for 1,000 players with 20 sessions each, from kept replies, and the
//     list rebuilt on every request (kept replies off) at 20 and at 200 sessions a player;
//   - the kept-reply fetch again with 1,000 and with 10,000 idle keep-alive TLS connections held
//     open by helper processes during the measurement (how many were held is said);
//   - the memory per idle TLS connection: a server program's resident memory before and after
//     --idle-memory (5,000) more, each of --repeats (3) runs on a fresh program;
//   - drawing uploads (a 320 × 320 capture, as the game sends it), against TurboJPEG decoding and
//     encoding the same picture on the same cores;
//   - notifications sent by one instance over keep-alive HTTPS to a push service's push/one (the
//     push stand-in of another server), with one sender thread and with the default four;
//   - upload bursts of 7 and of 64 of the largest camera pictures the server takes at once: the
//     process's resident memory before, at the peak and after, as ranges over --repeats bursts
//     (--only upload-burst runs these rows alone), sent by curl;
//   - with --database postgresql://...: gamesessions/fetch/ again (kept replies, and rebuilt at
//     20 and 200 sessions a player) on that PostgreSQL, with one instance and with --instances
//     of them, each a quillora-server of its own on --cores CPUs of its own, all on one database
//     (a schema made for the run and dropped after it), against the SQLite figures; and
//     --spread (50,000) idle TLS connections over --spread-instances (4) instances on one port
//     (reusePort), while gamesessions/fetch/ is asked through that port: how many were held, the
//     fetch's p99 and the instances' resident memory in all, each of --repeats runs on fresh
//     instances. Repeated rows give the range of their runs.
// Prints requests per second, p50 and p99 for each, and the ratios.
//
//   server_load [--cores 2] [--seconds 10] [--connections 16] [--idle 1000,10000]
//               [--repeats 3] [--idle-memory 5000] [--database postgresql://...]
//               [--instances 2] [--spread 50000] [--spread-instances 4] [--only upload-burst]
//
// The process hosting the servers is pinned to the first --cores CPUs, and PostgreSQL instance k
// (from 0) to the (k+1)-th --cores after them, apart from it; wrk and the idle connections'
// helpers run on the others, and so does PostgreSQL unless it is pinned when started.
#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <turbojpeg.h>
#include <unistd.h>

// Before Asio: its awaitable.hpp uses std::exchange without including it.
#include <utility>

#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <boost/asio.hpp>
#include <boost/asio/ssl.hpp>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <mutex>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "db.h"
#include "game_server.h"
#include "http/server.h"
#include "outbound.h"
#include "picture.h"
#include "util.h"

extern char** environ;

namespace qs = quillora::server;
namespace fs = std::filesystem;
namespace asio = boost::asio;
using tcp = asio::ip::tcp;

namespace {
constexpr int kPlayers = 1000;
const std::string kToken = "bench-token";

struct Figures {
  double rps = 0, p50 = 0, p99 = 0;  // latencies in ms
};

double toMs(double value, const std::string& unit) {
  return unit == "us" ? value / 1000 : unit == "s" ? value * 1000 : value;
}

// The CPUs after the first `used`, for the programs that drive the servers.
std::string pinOthers(int used) {
  const unsigned total = std::thread::hardware_concurrency();
  if (total <= unsigned(used) || system("command -v taskset >/dev/null 2>&1") != 0) return "";
  return "taskset -c " + std::to_string(used) + "-" + std::to_string(total - 1) + " ";
}

// wrk running; finish() waits for it and reads its figures.
struct WrkRun {
  FILE* out = nullptr;
  Figures finish();
};

WrkRun startWrk(const std::string& url, const fs::path& script, int used, int seconds,
                int connections) {
  const std::string command = pinOthers(used) + "wrk --latency -t2 -c" +
                              std::to_string(connections) + " -d" + std::to_string(seconds) +
                              "s -s " + script.string() + " " + url + " 2>&1";
  FILE* out = popen(command.c_str(), "r");
  if (!out) throw std::runtime_error("cannot run wrk");
  return {out};
}

Figures WrkRun::finish() {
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

Figures runWrk(const std::string& url, const fs::path& script, int cores, int seconds,
               int connections) {
  return startWrk(url, script, cores, seconds, connections).finish();
}

std::string blobidOf(int player) {
  return std::string(64 - std::to_string(player).size(), 'b') + std::to_string(player);
}

// Players with known proofs (vouched for a day ahead, so no Graph check falls in a run) who have
// agreed to the terms, and their sessions, written straight into the tables (a SQLite file or a
// PostgreSQL URL). Player 1 also gets `drawTurns` sessions waiting for its drawing.
void seed(const std::string& database, int sessionsEach, int drawTurns) {
  qs::Database tables(database);
  auto db = tables.lease();
  qs::Transaction tx(*db);
  const auto tokenHash = qs::sha256Hex(kToken);
  const int64_t vouched = qs::nowSeconds() + 86400;
  // Made now: a game with no move for 14 days would be ended by the server's sweep at its start.
  const int64_t now = qs::nowSeconds();
  for (int i = 1; i <= kPlayers; ++i) {
    db->exec(
        "INSERT INTO players(id, fbid, name, blobid, termsagreed, created) VALUES (?1, ?2, ?3, "
        "?4, 1, 0)",
        {int64_t{i}, "fb" + std::to_string(i), "Player " + std::to_string(i),
         qs::sha256Hex(blobidOf(i))});
    db->exec(
        "INSERT INTO player_tokens(player_id, token_hash, created, checked) VALUES (?1, ?2, 0, ?3)",
        {int64_t{i}, tokenHash, vouched});
  }
  for (int i = 1; i <= kPlayers; ++i) {
    for (int k = 1; k <= sessionsEach / 2; ++k) {
      int other = (i - 1 + k) % kPlayers + 1;
      db->exec(
          "INSERT INTO gamesessions(player1_id, player2_id, category_id, status, started, "
          "challenger, created, updated) VALUES (?1, ?2, ?3, ?4, 1, ?1, ?5, ?5)",
          {int64_t{i}, int64_t{other}, int64_t{1 + k % 3}, int64_t{1 + k % 4}, now});
    }
  }
  for (int k = 0; k < drawTurns; ++k) {
    db->exec(
        "INSERT INTO gamesessions(id, player1_id, player2_id, category_id, status, started, "
        "challenger, created, updated) VALUES (?1, 1, 2, 1, 1, 1, 1, ?2, ?2)",
        {int64_t{1000000 + k}, now});
  }
  tx.commit();
}

void writeFetchScript(const fs::path& file, const std::string& basic) {
  std::ofstream lua(file);
  lua << "local n = 0\n"
      << "request = function()\n"
      << "  n = n % " << kPlayers << " + 1\n"
      << "  local blob = string.rep('b', 64 - #tostring(n)) .. n\n"
      << "  return wrk.format('GET', '/api/v1/gamesessions/fetch/' .. n, {\n"
      << "    ['Authorization'] = 'Basic " << basic << "', ['blobid'] = blob,\n"
      << "    ['fbtoken'] = '" << kToken << "'})\n"
      << "end\n";
}

void writeHelloScript(const fs::path& file, const std::string& basic) {
  std::ofstream lua(file);
  lua << "request = function()\n"
      << "  return wrk.format('GET', '/hello', {['Authorization'] = 'Basic " << basic << "'})\n"
      << "end\n";
}

// Each request draws for the next session waiting for player 1's drawing.
void writeUploadScript(const fs::path& file, const std::string& basic, const fs::path& jpeg,
                       const std::string& question) {
  std::ofstream lua(file);
  lua << "local f = io.open('" << jpeg.string() << "', 'rb')\n"
      << "local jpeg = f:read('*a')\n"
      << "f:close()\n"
      << "local n = 0\n"
      << "local threads = 0\n"
      << "setup = function(thread)\n"
      << "  thread:set('first', threads * 30000)\n"
      << "  threads = threads + 1\n"
      << "end\n"
      << "init = function() n = first end\n"

      << "local b = 'quilloraboundary'\n"
      << "local function part(name, value)\n"
      << "  return '--' .. b .. '\\r\\nContent-Disposition: form-data; name=\"' .. name ..\n"
      << "    '\"\\r\\n\\r\\n' .. value .. '\\r\\n'\n"
      << "end\n"
      << "request = function()\n"
      << "  local session = 1000000 + n\n"
      << "  n = n + 1\n"
      << "  local body = part('byplayer_id', '1') .. part('ofplayer_id', '2') ..\n"
      << "    part('gamesession_id', tostring(session)) .. part('question_id', '" << question
      << "') ..\n"
      << "    part('status', '0') .. '--' .. b ..\n"
      << "    '\\r\\nContent-Disposition: form-data; name=\"file\"; filename=\"drawing.jpg\"'\n"
      << "    .. '\\r\\nContent-Type: image/jpeg\\r\\n\\r\\n' .. jpeg .. '\\r\\n--' .. b .. "
         "'--\\r\\n'\n"
      << "  return wrk.format('POST', '/api/v1/usercontents', {\n"
      << "    ['Authorization'] = 'Basic " << basic << "', ['blobid'] = '" << blobidOf(1) << "',\n"
      << "    ['fbtoken'] = '" << kToken << "',\n"
      << "    ['Content-Type'] = 'multipart/form-data; boundary=' .. b}, body)\n"
      << "end\n";
}

// A 320 × 320 capture like the game's: strokes on paper.
std::string drawingJpeg() {
  qs::Image image{320, 320, std::vector<unsigned char>(320 * 320 * 3, 240)};
  for (int y = 0; y < 320; ++y) {
    for (int x = 0; x < 320; ++x) {
      if ((x * x + y * 3) % 97 < 9 || (x - y) % 41 == 0) {
        auto* p = &image.rgb[(size_t(y) * 320 + x) * 3];
        p[0] = 40, p[1] = 60, p[2] = 160;
      }
    }
  }
  return qs::encodeJpeg(image);
}

// Decodes and encodes the picture with TurboJPEG alone, as often as it can on one core.
double rawJpegPerSecond(const std::string& jpeg, double seconds) {
  tjhandle decoder = tjInitDecompress(), encoder = tjInitCompress();
  std::vector<unsigned char> rgb(320 * 320 * 3);
  const auto start = std::chrono::steady_clock::now();
  int done = 0;
  for (; std::chrono::steady_clock::now() - start < std::chrono::duration<double>(seconds);
       ++done) {
    tjDecompress2(decoder, reinterpret_cast<const unsigned char*>(jpeg.data()), jpeg.size(),
                  rgb.data(), 320, 0, 320, TJPF_RGB, TJFLAG_ACCURATEDCT);
    unsigned char* out = nullptr;
    unsigned long size = 0;
    tjCompress2(encoder, rgb.data(), 320, 0, 320, TJPF_RGB, &out, &size, TJSAMP_420, 88,
                TJFLAG_ACCURATEDCT);
    tjFree(out);
  }
  const double elapsed =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  tjDestroy(decoder);
  tjDestroy(encoder);
  return done / elapsed;
}

// Helper processes, forked before any thread starts, that open and hold idle keep-alive TLS
// connections on request: "open PORT COUNT FIRST" answers "ready N", "close" drops them all.
// Several, as one process may hold only so many open files; each opens its share from two
// threads, a few dozen handshakes at a time, so that none waits past the server's handshake
// deadline, and from as many loopback addresses as the server's cap per address asks. A
// connection is held after one request, as a real client's kept-alive one, by its socket alone:
// the server holds its TLS state, the helper needs none.
class IdleHolder {
 public:
  static constexpr int kPerAddress = 200;  // under the server's cap per address

  explicit IdleHolder(int helpers) {
    for (int k = 0; k < helpers; ++k) {
      int down[2], up[2];
      if (pipe(down) != 0 || pipe(up) != 0) throw std::runtime_error("pipe");
      const pid_t pid = fork();
      if (pid == 0) {
        for (const auto& helper : helpers_) {
          close(helper.to);
          close(helper.from);
        }
        close(down[1]);
        close(up[0]);
        serve(down[0], up[1]);
        _exit(0);
      }
      close(down[0]);
      close(up[1]);
      helpers_.push_back({pid, down[1], up[0]});
    }
  }
  ~IdleHolder() {
    for (const auto& helper : helpers_) {
      close(helper.to);
      close(helper.from);
    }
    for (const auto& helper : helpers_) waitpid(helper.pid, nullptr, 0);
  }
  // Opens `count` connections to `port`, numbered from `from` (which picks their addresses: a
  // later call from where the last ended adds to them); gives how many are held.
  int open(int port, int count, int from = 0) {
    const int share = (count + int(helpers_.size()) - 1) / int(helpers_.size());
    for (size_t k = 0; k < helpers_.size(); ++k) {
      const int first = int(k) * share, mine = std::max(0, std::min(share, count - first));
      say(helpers_[k], "open " + std::to_string(port) + " " + std::to_string(mine) + " " +
                           std::to_string(from + first) + "\n");
    }
    int ready = 0;
    for (auto& helper : helpers_) ready += std::stoi(hear(helper).substr(6));
    return ready;
  }
  void drop() {
    for (auto& helper : helpers_) say(helper, "close\n");
    for (auto& helper : helpers_) hear(helper);
  }

 private:
  struct Helper {
    pid_t pid;
    int to, from;
  };
  static void say(const Helper& helper, const std::string& line) {
    if (write(helper.to, line.data(), line.size()) != ssize_t(line.size()))
      throw std::runtime_error("pipe");
  }
  static std::string hear(const Helper& helper) {
    std::string line;
    char c = 0;
    while (read(helper.from, &c, 1) == 1 && c != '\n') line += c;
    return line;
  }

  // Connection `i` of a run comes from 127.0.A.B, kPerAddress of them from each address.
  static std::string sourceOf(int i) {
    const int address = i / kPerAddress;
    return "127.0." + std::to_string(10 + address / 250) + "." + std::to_string(1 + address % 250);
  }

  static void serve(int in, int out) {
    constexpr int kWorkers = 32, kThreads = 2;
    quillora::http::raiseOpenFileLimit(65536);
    asio::ssl::context tls(asio::ssl::context::tls_client);
    tls.set_verify_mode(asio::ssl::verify_none);
    std::mutex mutex;
    asio::io_context ioc;  // outlives the sockets held on it
    std::vector<tcp::socket> held;
    FILE* commands = fdopen(in, "r");
    char line[128];
    while (fgets(line, sizeof line, commands)) {
      int port = 0, count = 0, first = 0;
      if (sscanf(line, "open %d %d %d", &port, &count, &first) == 3) {
        std::atomic<int> ready{0};
        ioc.restart();
        for (int w = 0; w < kWorkers; ++w) {
          asio::co_spawn(ioc,
                         holdSome(ioc, tls, mutex, held, port, first, count, w, kWorkers, ready),
                         asio::detached);
        }
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t) threads.emplace_back([&ioc] { ioc.run(); });
        for (auto& thread : threads) thread.join();
        const std::string reply = "ready " + std::to_string(ready.load()) + "\n";
        if (write(out, reply.data(), reply.size()) < 0) break;
      } else {
        held.clear();
        if (write(out, "closed\n", 7) < 0) break;
      }
    }
  }

  // Connections first + w, first + w + step, ... below first + count, one after the other.
  static asio::awaitable<void> holdSome(asio::io_context& ioc, asio::ssl::context& tls,
                                        std::mutex& mutex, std::vector<tcp::socket>& held, int port,
                                        int first, int count, int w, int step,
                                        std::atomic<int>& ready) {
    for (int i = first + w; i < first + count; i += step) {
      asio::ssl::stream<tcp::socket> stream(ioc, tls);
      if (!co_await holdOne(stream, sourceOf(i), port)) continue;
      ++ready;
      std::lock_guard lock(mutex);
      held.push_back(std::move(stream.next_layer()));
    }
  }

  static asio::awaitable<bool> holdOne(asio::ssl::stream<tcp::socket>& stream,
                                       const std::string& source, int port) {
    boost::system::error_code ec;
    auto& socket = stream.next_layer();
    socket.open(tcp::v4(), ec);
    socket.bind(tcp::endpoint(asio::ip::make_address(source), 0), ec);
    if (ec) co_return false;
    co_await socket.async_connect({asio::ip::make_address("127.0.0.1"), uint16_t(port)},
                                  asio::redirect_error(asio::use_awaitable, ec));
    if (!ec) {
      co_await stream.async_handshake(asio::ssl::stream_base::client,
                                      asio::redirect_error(asio::use_awaitable, ec));
    }
    const std::string request = "GET /api/v1/checkconnection HTTP/1.1\r\nHost: x\r\n\r\n";
    if (!ec) {
      co_await asio::async_write(stream, asio::buffer(request),
                                 asio::redirect_error(asio::use_awaitable, ec));
    }
    char buffer[1024];
    if (!ec) {
      co_await stream.async_read_some(asio::buffer(buffer),
                                      asio::redirect_error(asio::use_awaitable, ec));
    }
    co_return !ec;
  }

  std::vector<Helper> helpers_;
};

std::string option(int argc, char** argv, const std::string& name, const std::string& fallback) {
  for (int i = 1; i + 1 < argc; ++i) {
    if (argv[i] == name) return argv[i + 1];
  }
  return fallback;
}

fs::path freshDir(const std::string& name) {
  const auto dir =
      fs::temp_directory_path() / ("quillora-load-" + std::to_string(getpid()) + "-" + name);
  fs::remove_all(dir);
  fs::create_directories(dir);
  return dir;
}

// A game server on its own data dir, seeded, with the given server settings.
struct Instance {
  fs::path dir;
  std::unique_ptr<qs::GameServer> game;
  Instance(const std::string& name, const nlohmann::json& settings, int sessionsEach,
           int drawTurns) {
    dir = freshDir(name);
    std::ofstream(dir / "server.json") << settings.dump();
    qs::ServerOptions options;
    options.dataDir = dir;
    options.serverSettingsFile = dir / "server.json";
    options.log = false;
    game = std::make_unique<qs::GameServer>(options);  // makes the tables and the certificate
    seed(qs::databaseFile(dir).string(), sessionsEach, drawTurns);
    game->start();
  }
  ~Instance() {
    game.reset();
    fs::remove_all(dir);
  }
  std::string url() const { return "https://127.0.0.1:" + std::to_string(game->port()); }
};

// A quillora-server program of its own on the CPUs `cpus` (taskset's list), its output in `log`,
// once it says it listens.
struct Program {
  pid_t pid;
  std::string url;
};

Program startServer(const std::string& cpus, const std::vector<std::string>& options,
                    const fs::path& log) {
  std::vector<std::string> args = {"taskset", "-c", cpus, QUILLORA_SERVER_PROGRAM};
  args.insert(args.end(), options.begin(), options.end());
  std::vector<char*> argv;
  for (auto& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, log.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
  pid_t pid = 0;
  const int failed = posix_spawnp(&pid, "taskset", &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (failed != 0) throw std::runtime_error("cannot start quillora-server (needs taskset)");
  static const std::regex kListening(R"(listening on (https://[^/]+)/)");
  for (int i = 0; i < 600; ++i) {
    std::ifstream in(log);
    const std::string text((std::istreambuf_iterator<char>(in)), {});
    std::smatch m;
    if (std::regex_search(text, m, kListening)) return {pid, m[1]};
    if (waitpid(pid, nullptr, WNOHANG) != 0)
      throw std::runtime_error("quillora-server failed: " + text);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  kill(pid, SIGTERM);
  waitpid(pid, nullptr, 0);
  throw std::runtime_error("quillora-server did not start");
}

void stopServer(pid_t pid) {
  kill(pid, SIGTERM);
  waitpid(pid, nullptr, 0);
}

// A process's resident memory, in bytes.
double rssOf(pid_t pid) {
  std::ifstream statm("/proc/" + std::to_string(pid) + "/statm");
  double pages = 0, resident = 0;
  statm >> pages >> resident;
  return resident * double(sysconf(_SC_PAGESIZE));
}

// "min–max" of repeated figures, or the one figure.
std::string range(std::vector<double> values, const char* format) {
  if (values.empty()) return "-";
  std::sort(values.begin(), values.end());
  char low[32], high[32];
  snprintf(low, sizeof low, format, values.front());
  snprintf(high, sizeof high, format, values.back());
  return values.front() == values.back() ? std::string(low) : std::string(low) + "-" + high;
}

// Several quillora-server programs on one PostgreSQL schema made for them, instance k pinned to
// the (k+1)-th set of `cores` CPUs (the first is this process's), as separate machines behind a
// load balancer would be.
class PostgresInstances {
 public:
  // `onePort`: every instance on the first one's port (the settings ask for reusePort).
  PostgresInstances(const std::string& database, const std::string& name,
                    const nlohmann::json& settings, int sessionsEach, int count, int cores,
                    bool onePort = false)
      : admin_(database, 1), onePort_(onePort) {
    schema_ = "quillora_load_" + std::to_string(getpid()) + "_" + name;
    admin_.lease()->script("DROP SCHEMA IF EXISTS " + schema_ + " CASCADE; CREATE SCHEMA " +
                           schema_);
    url_ = qs::withSearchPath(database, schema_);
    for (int k = 0; k < count; ++k) {
      dirs_.push_back(freshDir(name + "-" + std::to_string(k)));
      std::ofstream(dirs_.back() / "server.json") << settings.dump();
      // The first makes the tables; the players and sessions go in before the others start.
      start(k, cores);
      if (k == 0) {
        seed(url_, sessionsEach, 0);
        // Seeding moved every player's listgen thousands of times: the tables as autovacuum
        // would leave them in a while, and their statistics.
        qs::Database(url_, 1).lease()->script("VACUUM ANALYZE");
      }
    }
  }
  ~PostgresInstances() {
    for (pid_t pid : pids_) kill(pid, SIGTERM);
    for (pid_t pid : pids_) waitpid(pid, nullptr, 0);
    for (const auto& dir : dirs_) fs::remove_all(dir);
    admin_.lease()->script("DROP SCHEMA " + schema_ + " CASCADE");
  }
  const std::vector<std::string>& urls() const { return urls_; }
  const std::vector<pid_t>& pids() const { return pids_; }
  const fs::path& dir(int k) const { return dirs_[k]; }

 private:
  void start(int k, int cores) {
    std::vector<std::string> args = {"--quiet",
                                     "--port",
                                     k > 0 && onePort_ ? portOf(urls_[0]) : "0",
                                     "--data",
                                     dirs_[k].string(),
                                     "--server-settings",
                                     (dirs_[k] / "server.json").string(),
                                     "--database",
                                     url_};
    const auto program =
        startServer(std::to_string((k + 1) * cores) + "-" + std::to_string((k + 2) * cores - 1),
                    args, dirs_[k] / "out.txt");
    pids_.push_back(program.pid);
    urls_.push_back(program.url);
  }
  static std::string portOf(const std::string& url) { return url.substr(url.rfind(':') + 1); }

  qs::Database admin_;
  bool onePort_;
  std::string schema_, url_;
  std::vector<fs::path> dirs_;
  std::vector<pid_t> pids_;
  std::vector<std::string> urls_;
};

// wrk on every instance at once: the requests per second of all, the slowest latencies.
Figures fetchOnAll(const PostgresInstances& instances, const fs::path& script, int used,
                   int seconds, int connections) {
  std::vector<WrkRun> runs;
  for (const auto& url : instances.urls()) {
    runs.push_back(startWrk(url, script, used, seconds, connections));
  }
  Figures all;
  for (auto& run : runs) {
    const auto f = run.finish();
    all.rps += f.rps;
    all.p50 = std::max(all.p50, f.p50);
    all.p99 = std::max(all.p99, f.p99);
  }
  return all;
}

// Notifications a second that one instance sends with `senders` threads, each keeping its
// connection to the push service (`receiver`'s push stand-in) open.
double notificationsPerSecond(const Instance& receiver, size_t senders, int count) {
  const auto& s = receiver.game->settings();
  httplib::SSLClient client("127.0.0.1", receiver.game->port());
  client.set_ca_cert_path((receiver.dir / "cert.pem").c_str());
  constexpr int kDevices = 100;
  for (int i = 0; i < kDevices; ++i) {
    const nlohmann::json device = {{"token", "bench-device-" + std::to_string(i)},
                                   {"platform", "1"}};
    client.Put("/push/deviceToken", {{"x-pushbots-appid", s.pushAppId()}}, device.dump(),
               "application/json");
  }
  auto deliver = qs::pushOverHttps(*qs::parseBaseUrl(receiver.url() + "/push/"),
                                   receiver.dir / "cert.pem", s.pushAppId(), s.pushSecret());
  std::atomic<int> delivered{0};
  qs::PushSender sender(
      [&](const qs::PushMessage& message) {
        deliver(message);
        ++delivered;
      },
      senders, static_cast<size_t>(count));
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < count; ++i) {
    sender.enqueue({"bench-device-" + std::to_string(i % kDevices), 1,
                    "It's your turn against Bench", i + 1, 1, "turn"});
  }
  while (delivered < count) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  sender.stop();
  return count / seconds;
}

// This process's resident memory, in MB.
double residentMb() {
  std::ifstream statm("/proc/self/statm");
  long pages = 0, resident = 0;
  statm >> pages >> resident;
  return resident * static_cast<double>(sysconf(_SC_PAGESIZE)) / (1 << 20);
}

// The largest camera picture the server takes (1280 × 1280), of noise, which JPEG keeps large.
std::string largestPictureJpeg() {
  const int side = qs::kMaxSide;
  qs::Image image{side, side, std::vector<unsigned char>(size_t(side) * side * 3)};
  unsigned seed = 1;
  for (auto& value : image.rgb)
    value = static_cast<unsigned char>((seed = seed * 1103515245 + 12345) >> 16);
  return qs::encodeJpeg(image);
}

struct Burst {
  double before = 0, peak = 0, after = 0;  // MB resident
  int kept = 0, busy = 0;                  // answered 200, and 503
  double ordinaryMs = 0;                   // the slowest ordinary request meanwhile
};

// `count` camera pictures uploaded at once, one a player, each by a curl process of its own (so
// that only the server's memory is in this process), with the process's resident memory sampled
// and an ordinary request timed over and over meanwhile; "after" is read once all are answered and
// the last decode has had a moment to give its memory back.
Burst uploadBurst(const Instance& at, const std::string& basic, const fs::path& jpeg, int count,
                  int firstPlayer, int cores) {
  Burst burst;
  burst.before = residentMb();
  std::atomic<bool> done{false};
  std::thread sampler([&] {
    while (!done) {
      burst.peak = std::max(burst.peak, residentMb());
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  });
  // An ordinary request over and over meanwhile, on a connection of its own.
  std::thread ordinary([&] {
    httplib::SSLClient client("127.0.0.1", at.game->port());
    client.enable_server_certificate_verification(false);
    while (!done) {
      const auto start = std::chrono::steady_clock::now();
      client.Get("/api/v1/checkconnection");
      burst.ordinaryMs = std::max(burst.ordinaryMs, std::chrono::duration<double, std::milli>(
                                                        std::chrono::steady_clock::now() - start)
                                                        .count());
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  });
  std::vector<FILE*> clients;
  for (int player = firstPlayer; player < firstPlayer + count; ++player) {
    const std::string command =
        pinOthers(cores) +
        "curl -s -k -o /dev/null -w '%{http_code}' --max-time 120 -H 'Authorization: Basic " +
        basic + "' -H 'blobid: " + blobidOf(player) + "' -H 'fbtoken: " + kToken +
        "' -F byplayer_id=" + std::to_string(player) + " -F status=2 -F 'file=@" + jpeg.string() +
        ";type=image/jpeg;filename=photo.jpg' " + at.url() + "/api/v1/usercontents";
    clients.push_back(popen(command.c_str(), "r"));
  }
  for (FILE* client : clients) {
    char status[8] = "";
    if (!client) continue;
    if (!fgets(status, sizeof status, client)) status[0] = 0;
    pclose(client);
    burst.kept += std::string(status) == "200";
    burst.busy += std::string(status) == "503";
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  done = true;
  sampler.join();
  ordinary.join();
  burst.after = residentMb();
  return burst;
}

// Bursts of uploads, each size several times over: the resident memory before, at the peak and
// after each, as ranges over the repeats (single runs on this kind of machine move ±30 %).
void uploadBurstRows(const nlohmann::json& settings, const std::string& basic, int repeats,
                     int cores) {
  Instance at("burst", settings, 0, 0);
  const std::string jpeg = largestPictureJpeg();
  std::ofstream(at.dir / "photo.jpg", std::ios::binary) << jpeg;
  std::printf("\nupload bursts: %d x %d camera pictures (%zu KB each), %d repeats; RSS in MB\n",
              qs::kMaxSide, qs::kMaxSide, jpeg.size() / 1024, repeats);
  std::printf("%-30s %13s %13s %13s %9s %13s\n", "", "before", "peak", "after", "kept/503",
              "ordinary ms");
  int player = 1;
  for (int count : {7, 64}) {
    std::vector<Burst> runs;
    for (int r = 0; r < repeats; ++r, player += count) {
      runs.push_back(uploadBurst(at, basic, at.dir / "photo.jpg", count, player, cores));
    }
    auto range = [&](double Burst::*field) {
      double low = 1e18, high = 0;
      for (const auto& b : runs) low = std::min(low, b.*field), high = std::max(high, b.*field);
      char text[32];
      std::snprintf(text, sizeof text, "%.0f-%.0f", low, high);
      return std::string(text);
    };
    int kept = 0, busy = 0;
    for (const auto& b : runs) kept += b.kept, busy += b.busy;
    const std::string what = "upload burst, " + std::to_string(count) + " at once";
    std::printf("%-30s %13s %13s %13s %5d/%d %13s\n", what.c_str(), range(&Burst::before).c_str(),
                range(&Burst::peak).c_str(), range(&Burst::after).c_str(), kept, busy,
                range(&Burst::ordinaryMs).c_str());
  }
}

void row(const char* what, const Figures& f, const Figures& base) {
  std::printf("%-44s %9.0f %8.2f %8.2f %7.2f\n", what, f.rps, f.p50, f.p99,
              base.rps > 0 ? f.rps / base.rps : 0.0);
}
}  // namespace

int main(int argc, char** argv) {
  const int cores = std::stoi(option(argc, argv, "--cores", "2"));
  const int seconds = std::stoi(option(argc, argv, "--seconds", "10"));
  const int connections = std::stoi(option(argc, argv, "--connections", "16"));
  const std::string database = option(argc, argv, "--database", "");
  const int instances = std::stoi(option(argc, argv, "--instances", "2"));
  // Each repeated row runs this many times and is given as a range.
  const int repeat = std::max(1, std::stoi(option(argc, argv, "--repeats", "3")));
  const int repeats = repeat;
  const int idleForMemory = std::stoi(option(argc, argv, "--idle-memory", "5000"));
  const int spread = std::stoi(option(argc, argv, "--spread", "50000"));
  const int spreadInstances = std::stoi(option(argc, argv, "--spread-instances", "4"));
  if (!database.empty() && !qs::isPostgresUrl(database)) {
    std::cerr << "--database takes a postgresql:// address\n";
    return 1;
  }
  std::vector<int> idleCounts;
  std::stringstream idleList(option(argc, argv, "--idle", "1000,10000"));
  for (std::string n; std::getline(idleList, n, ',');) idleCounts.push_back(std::stoi(n));
  if (system("command -v wrk >/dev/null 2>&1") != 0) {
    std::cerr << "server_load needs wrk (Debian package wrk)\n";
    return 1;
  }
  // Before any thread of this process starts; each helper holds up to 17,000 connections.
  IdleHolder holder(std::max(3, (spread + 16999) / 17000));
  quillora::http::raiseOpenFileLimit(65536);
  cpu_set_t set;
  CPU_ZERO(&set);
  for (int c = 0; c < cores; ++c) CPU_SET(c, &set);
  sched_setaffinity(0, sizeof set, &set);

  const nlohmann::json common = {
      {"idleMs", 600000}, {"maxConnections", 20000}, {"ioThreads", cores}, {"threads", cores + 2}};
  // The memory rows alone, in a process that has served nothing else.
  if (option(argc, argv, "--only", "") == "upload-burst") {
    const auto s = qs::loadSettings({}, {});
    uploadBurstRows(common, qs::base64Encode(s.apiUser() + ":" + s.apiPassword()), repeats, cores);
    return 0;
  }
  nlohmann::json rebuilt = common;
  rebuilt["listCacheBytes"] = 0;  // every fetch builds its list anew
  Instance kept("kept", common, 20, 0);
  const auto& s = kept.game->settings();
  const std::string basic = qs::base64Encode(s.apiUser() + ":" + s.apiPassword());

  // The trivial handler: the same core, certificate and threads as the game server.
  quillora::http::Router router;
  router.get("/hello", [](const quillora::http::Request&, quillora::http::Response& res) {
    res.setContent("{\"error\":false}", "application/json");
  });
  quillora::http::Limits limits;
  limits.ioThreads = s.ioThreads();
  limits.workerThreads = s.threads();
  quillora::http::Server trivial(router, kept.dir / "cert.pem", kept.dir / "key.pem", limits);
  const int trivialPort = trivial.listen("127.0.0.1", 0);

  writeFetchScript(kept.dir / "fetch.lua", basic);
  writeHelloScript(kept.dir / "hello.lua", basic);
  const auto hello = runWrk("https://127.0.0.1:" + std::to_string(trivialPort),
                            kept.dir / "hello.lua", cores, seconds, connections);
  const auto fetch = runWrk(kept.url(), kept.dir / "fetch.lua", cores, seconds, connections);
  struct UnderIdle {
    int asked, held;
    Figures f;
  };
  std::vector<UnderIdle> underIdle;
  for (int count : idleCounts) {
    const int held = holder.open(kept.game->port(), count);
    underIdle.push_back(
        {count, held, runWrk(kept.url(), kept.dir / "fetch.lua", cores, seconds, connections)});
    holder.drop();
  }

  // Memory per idle TLS connection: a server program of its own, warmed by a few connections,
  // then the growth of its resident memory while it holds many more, each run a fresh program.
  std::vector<double> perIdleKb;
  std::vector<int> heldForMemory;
  for (int run = 0; run < repeat; ++run) {
    const fs::path dir = freshDir("memory" + std::to_string(run));
    std::ofstream(dir / "server.json") << common.dump();
    const auto program = startServer(std::to_string(cores) + "-" + std::to_string(2 * cores - 1),
                                     {"--quiet", "--port", "0", "--data", dir.string(),
                                      "--server-settings", (dir / "server.json").string()},
                                     dir / "out.txt");
    const int port = std::stoi(program.url.substr(program.url.rfind(':') + 1));
    constexpr int kWarm = 400;
    const int warm = holder.open(port, kWarm);
    const double before = rssOf(program.pid);
    const int held = holder.open(port, idleForMemory, kWarm);
    const double after = rssOf(program.pid);
    holder.drop();
    stopServer(program.pid);
    fs::remove_all(dir);
    if (warm < kWarm / 2 || held == 0) continue;
    heldForMemory.push_back(held);
    perIdleKb.push_back((after - before) / held / 1024);
  }
  std::vector<std::pair<int, Figures>> rebuiltLists;
  for (int sessions : {20, 200}) {
    Instance fresh("rebuilt" + std::to_string(sessions), rebuilt, sessions, 0);
    writeFetchScript(fresh.dir / "fetch.lua", basic);
    rebuiltLists.emplace_back(
        sessions, runWrk(fresh.url(), fresh.dir / "fetch.lua", cores, seconds, connections));
  }

  // The same fetches on PostgreSQL, with one instance and with several.
  struct Compared {
    std::string what;
    Figures f, sqlite;
  };
  std::vector<Compared> onPostgres;
  if (!database.empty()) {
    struct Run {
      const char* what;
      const nlohmann::json& settings;
      int sessions;
      Figures sqlite;
      std::vector<int> counts;
    };
    const Run runs[] = {
        {"kept replies, 20 a player", common, 20, fetch, {1, instances}},
        {"rebuilt, 20 a player", rebuilt, 20, rebuiltLists[0].second, {1, instances}},
        {"rebuilt, 200 a player", rebuilt, 200, rebuiltLists[1].second, {1}}};
    for (const auto& run : runs) {
      for (int count : run.counts) {
        PostgresInstances pg(database, "pg" + std::to_string(onPostgres.size()), run.settings,
                             run.sessions, count, cores);
        writeFetchScript(pg.dir(0) / "fetch.lua", basic);
        const auto f =
            fetchOnAll(pg, pg.dir(0) / "fetch.lua", (count + 1) * cores, seconds, connections);
        onPostgres.push_back({std::string(run.what) + ", " + std::to_string(count) +
                                  (count == 1 ? " instance" : " instances"),
                              f, run.sqlite});
      }
    }
  }

  // Many idle TLS connections over several instances on one port (the kernel spreads them), on
  // one PostgreSQL, while gamesessions/fetch/ is asked through the same port: each run on fresh
  // instances, their resident memory added up.
  std::vector<double> spreadHeld, spreadRssMb, spreadP99;
  if (!database.empty() && spread > 0) {
    nlohmann::json settings = common;
    settings["reusePort"] = true;
    settings["maxConnections"] = 19000;
    for (int run = 0; run < repeat; ++run) {
      PostgresInstances pg(database, "spread" + std::to_string(run), settings, 20, spreadInstances,
                           cores, true);
      writeFetchScript(pg.dir(0) / "fetch.lua", basic);
      const int port = std::stoi(pg.urls()[0].substr(pg.urls()[0].rfind(':') + 1));
      const int held = holder.open(port, spread);
      const auto f = runWrk(pg.urls()[0], pg.dir(0) / "fetch.lua", (spreadInstances + 1) * cores,
                            seconds, connections);
      double rss = 0;
      for (pid_t pid : pg.pids()) rss += rssOf(pid);
      holder.drop();
      spreadHeld.push_back(held);
      spreadRssMb.push_back(rss / (1 << 20));
      spreadP99.push_back(f.p99);
    }
  }

  // Notifications: 5,000 through one sender and through the default four.
  std::vector<std::pair<size_t, double>> notifications;
  {
    Instance receiver("push", common, 0, 0);
    for (size_t senders : {size_t{1}, size_t{4}}) {
      notifications.emplace_back(senders, notificationsPerSecond(receiver, senders, 5000));
    }
  }

  // Uploads: enough sessions waiting for a drawing that every request has one.
  const std::string jpeg = drawingJpeg();
  // One player sends every drawing, far past a person's pictures an hour.
  nlohmann::json uploading = common;
  uploading["uploadsPerHour"] = 1000000000;
  Instance uploads("uploads", uploading, 0, 60000);
  std::ofstream(uploads.dir / "drawing.jpg", std::ios::binary) << jpeg;
  std::string question;
  {
    qs::Database database(qs::databaseFile(uploads.dir));
    auto db = database.lease();
    question = std::to_string(
        db->integer("SELECT id FROM questions WHERE category_id = 1 LIMIT 1").value_or(1));
  }
  writeUploadScript(uploads.dir / "upload.lua", basic, uploads.dir / "drawing.jpg", question);
  const int uploadSeconds = std::min(seconds, 10);
  rusage before{}, after{};
  getrusage(RUSAGE_SELF, &before);
  const auto upload = runWrk(uploads.url(), uploads.dir / "upload.lua", cores, uploadSeconds, 4);
  getrusage(RUSAGE_SELF, &after);
  auto cpu = [](const rusage& r) {
    return r.ru_utime.tv_sec + r.ru_stime.tv_sec + (r.ru_utime.tv_usec + r.ru_stime.tv_usec) / 1e6;
  };
  const double cpuMs =
      upload.rps > 0 ? (cpu(after) - cpu(before)) * 1000 / (upload.rps * uploadSeconds) : 0;
  const double raw = rawJpegPerSecond(jpeg, 2.0) * cores;

  std::printf("server_load: %d players, %d cores, %d connections, %ds a run\n", kPlayers, cores,
              connections, seconds);
  std::printf("%-44s %9s %8s %8s %7s\n", "", "req/s", "p50 ms", "p99 ms", "ratio");
  row("trivial handler", hello, hello);
  row("gamesessions/fetch/, kept replies, 20 a player", fetch, hello);
  for (const auto& [asked, held, f] : underIdle) {
    const std::string what = "  with " + std::to_string(held) + " of " + std::to_string(asked) +
                             " idle connections held";
    row(what.c_str(), f, hello);
  }
  for (const auto& [sessions, f] : rebuiltLists) {
    const std::string what =
        "gamesessions/fetch/, rebuilt, " + std::to_string(sessions) + " a player";
    row(what.c_str(), f, hello);
  }
  std::printf("%-44s %9.0f %8.2f %8.2f %7.2f\n", "drawing upload, 320 x 320", upload.rps,
              upload.p50, upload.p99, raw > 0 ? upload.rps / raw : 0.0);
  std::printf("%-44s %9.0f\n", "TurboJPEG decode + encode of it, same cores", raw);
  std::printf("server CPU per drawing upload: %.2f ms\n", cpuMs);
  for (const auto& [senders, perSecond] : notifications) {
    std::printf("notifications sent over HTTPS, %zu sender%s: %.0f a second\n", senders,
                senders == 1 ? "" : "s", perSecond);
  }
  std::printf("memory per idle TLS connection: %s KB (%s held beside %d, %d runs)\n",
              range(perIdleKb, "%.1f").c_str(),
              range({heldForMemory.begin(), heldForMemory.end()}, "%.0f").c_str(), 400,
              int(perIdleKb.size()));
  std::printf("goal: notifications >= 1,000 a second with the default senders\n");
  std::printf("goal: kept-reply fetch >= 0.50 of the trivial handler\n");
  if (!onPostgres.empty()) {
    std::printf(
        "\ngamesessions/fetch/ on PostgreSQL (each instance on %d cores of its own, %d "
        "connections to each)\n",
        cores, connections);
    std::printf("%-44s %9s %8s %8s %7s %7s\n", "", "req/s", "p50 ms", "p99 ms", "ratio", "/SQLite");
    for (const auto& c : onPostgres) {
      std::printf("%-44s %9.0f %8.2f %8.2f %7.2f %7.2f\n", c.what.c_str(), c.f.rps, c.f.p50,
                  c.f.p99, hello.rps > 0 ? c.f.rps / hello.rps : 0.0,
                  c.sqlite.rps > 0 ? c.f.rps / c.sqlite.rps : 0.0);
    }
  }
  if (!spreadHeld.empty()) {
    std::printf(
        "\n%d idle TLS connections over %d instances on one port (each on %d cores of its own), "
        "one PostgreSQL, %d runs\n",
        spread, spreadInstances, cores, int(spreadHeld.size()));
    std::printf("  held: %s; servers' resident memory in all: %s MB\n",
                range(spreadHeld, "%.0f").c_str(), range(spreadRssMb, "%.0f").c_str());
    std::printf("  gamesessions/fetch/ meanwhile, %d connections: p99 %s ms (goal < 50)\n",
                connections, range(spreadP99, "%.2f").c_str());
  }
  trivial.stop();
  uploadBurstRows(common, basic, repeats, cores);
  return 0;
}
