// Start-up to the main menu, as a player meets it: the real game (headless, and in a window on
// SDL's offscreen driver) against a real quillora-server on a free port, from launch until the
// menu shows its sessions list, for a profile that has signed in before. Goal: headless 0.22 s,
// window 0.44 s.
//
// Beside it, the raw library doing the trust-store work of start-up: four HTTPS requests on new
// connections with libcurl, verifying against the system's 144-certificate bundle plus the
// server's certificate: once parsing the bundle for every connection (curl with its CA folder,
// what the game did), once with the store parsed once and kept (what the game does now).
//
// QUILLORA_BENCH_GAME=path runs another build of the game (e.g. an older one) against the same
// server.
#include <benchmark/benchmark.h>
#include <curl/curl.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;

// Runs a program to its end; returns its exit code.
int run(const std::vector<std::string>& args, const std::vector<std::string>& env,
        const fs::path& log) {
  std::vector<char*> argv, envp;
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  std::vector<std::string> all(env);
  for (char** e = environ; *e; ++e) all.emplace_back(*e);
  for (auto& e : all) envp.push_back(e.data());
  envp.push_back(nullptr);
  posix_spawn_file_actions_t files;
  posix_spawn_file_actions_init(&files);
  posix_spawn_file_actions_addopen(&files, 1, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
  posix_spawn_file_actions_adddup2(&files, 1, 2);
  pid_t pid = 0;
  if (posix_spawn(&pid, argv[0], &files, nullptr, argv.data(), envp.data()) != 0)
    throw std::runtime_error("cannot start " + args[0]);
  posix_spawn_file_actions_destroy(&files);
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
}

// The server on a free port with a fresh data folder, and a profile that has signed in.
struct World {
  fs::path dir;
  pid_t server = 0;
  std::string root;
  std::string game =
      std::getenv("QUILLORA_BENCH_GAME") ? std::getenv("QUILLORA_BENCH_GAME") : QUILLORA_GAME;

  World() {
    char pattern[] = "/tmp/quillora-bench-XXXXXX";
    dir = mkdtemp(pattern);
    const fs::path log = dir / "server.log";
    std::vector<std::string> args = {
        QUILLORA_SERVER, "--data", (dir / "data").string(), "--host", "127.0.0.1", "--port", "0",
        "--quiet"};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_addopen(&files, 1, log.c_str(), O_WRONLY | O_CREAT, 0644);
    posix_spawn(&server, argv[0], &files, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&files);
    for (int i = 0; i < 600 && root.empty(); ++i) {
      std::ifstream in(log);
      std::string line;
      while (std::getline(in, line))
        if (line.rfind("listening on ", 0) == 0)
          root = line.substr(13, line.size() - 13 - std::string("api/v1/").size());
      if (root.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    if (root.empty()) throw std::runtime_error("quillora-server did not start");
    std::ofstream(dir / "first.txt") << "waitfor ~\"By using Quillora you agree\" 30\n"
                                        "tap \"I Agree\"\n"
                                        "waitfor \"No game sessions in play\" 30\nquit\n";
    std::ofstream(dir / "menu.txt") << "waitfor \"No game sessions in play\" 30\nquit\n";
    if (launch(true, "first.txt") != 0) throw std::runtime_error("the first sign-in failed");
  }
  ~World() {
    kill(server, SIGTERM);
    waitpid(server, nullptr, 0);
    fs::remove_all(dir);
  }

  int launch(bool headless, const std::string& script) {
    std::vector<std::string> args = {game,
                                     "--profile",
                                     "alice",
                                     "--fb-user",
                                     "alice",
                                     "--server",
                                     root,
                                     "--ca-file",
                                     (dir / "data" / "cert.pem").string(),
                                     "--script",
                                     (dir / script).string()};
    // The window at 640 x 960 on any screen, so that figures compare across machines.
    if (headless)
      args.push_back("--headless");
    else
      args.insert(args.end(), {"--scale", "2"});
    return run(
        args,
        {"XDG_DATA_HOME=" + (dir / "home").string(), "XDG_CACHE_HOME=" + (dir / "cache").string(),
         "SDL_VIDEODRIVER=offscreen", "SDL_AUDIODRIVER=dummy"},
        dir / "game.log");
  }
};

World& world() {
  static World w;
  return w;
}

void startup(benchmark::State& state, bool headless) {
  World& w = world();
  for (auto _ : state) {
    if (w.launch(headless, "menu.txt") != 0) state.SkipWithError("the game did not reach the menu");
  }
}

void BM_StartupToMenuHeadless(benchmark::State& state) {
  startup(state, true);
}
void BM_StartupToMenuWindow(benchmark::State& state) {
  startup(state, false);
}
BENCHMARK(BM_StartupToMenuHeadless)->Iterations(10)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_StartupToMenuWindow)->Iterations(10)->Unit(benchmark::kMillisecond)->UseRealTime();

size_t discard(char*, size_t size, size_t count, void*) {
  return size * count;
}

// Four requests on new connections, as at start-up; `keepStore`: the bundle alone, so that curl
// keeps the parsed store in the multi handle.
void fourConnections(bool keepStore, const std::string& bundle, const std::string& url) {
  CURLM* multi = curl_multi_init();
  std::vector<CURL*> easies;
  for (int i = 0; i < 4; ++i) {
    CURL* e = curl_easy_init();
    curl_easy_setopt(e, CURLOPT_URL, url.c_str());
    curl_easy_setopt(e, CURLOPT_CAINFO, bundle.c_str());
    if (keepStore) curl_easy_setopt(e, CURLOPT_CAPATH, nullptr);
    curl_easy_setopt(e, CURLOPT_FORBID_REUSE, 1L);
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, discard);
    easies.push_back(e);
  }
  for (CURL* e : easies) {  // one after another: each makes its own connection
    curl_multi_add_handle(multi, e);
    int running = 1;
    while (running) {
      curl_multi_perform(multi, &running);
      if (running) curl_multi_poll(multi, nullptr, 0, 100, nullptr);
    }
    curl_multi_remove_handle(multi, e);
    curl_easy_cleanup(e);
  }
  curl_multi_cleanup(multi);
}

void trustStore(benchmark::State& state, bool keepStore) {
  World& w = world();
  // The system's certificates and the server's, as the game writes them.
  const fs::path bundle = w.dir / "bundle.pem";
  if (!fs::exists(bundle)) {
    std::ifstream system("/etc/ssl/certs/ca-certificates.crt"), extra(w.dir / "data" / "cert.pem");
    std::ofstream out(bundle);
    out << system.rdbuf() << "\n" << extra.rdbuf();
  }
  const std::string url = w.root + "api/v1/checkconnection";
  for (auto _ : state) fourConnections(keepStore, bundle.string(), url);
}

void BM_RawCurlFourConnectionsParsingEach(benchmark::State& state) {
  trustStore(state, false);
}
void BM_RawCurlFourConnectionsOneStore(benchmark::State& state) {
  trustStore(state, true);
}
BENCHMARK(BM_RawCurlFourConnectionsParsingEach)->Iterations(20)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RawCurlFourConnectionsOneStore)->Iterations(20)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
