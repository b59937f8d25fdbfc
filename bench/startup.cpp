// Start-up as a player meets it: the real game (headless, and in a window on SDL's offscreen
// driver) against a real quillora-server on a free port.
//
// - To the menu, for a profile that has signed in before: from launch until the menu shows its
//   sessions list. Goal: headless 0.22 s, window 0.44 s.
// - A first launch on a fresh profile: until the sign-in sheet offers the test users to choose
//   from (BM_StartupToSignIn), and on until the Graph stand-in's sign-in and the game server's
//   lookup lead on: to the terms for a player who has not agreed to them
//   (BM_FirstLaunchToTerms), to the menu for one who has, on a machine new to them
//   (BM_FirstLaunchToMenu).
//
// Beside it, the raw library doing the trust-store work of start-up: four HTTPS requests on new
// connections with libcurl, verifying against the system's 144-certificate bundle plus the
// server's certificate: once parsing the bundle for every connection (curl with its CA folder,
// what the game did), once with the store parsed once and kept (what the game does now).
#include <benchmark/benchmark.h>
#include <curl/curl.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "live_game.h"

namespace {

namespace fs = std::filesystem;

// The server, and Alice's profile signed in and past the terms.
struct World {
  bench::LiveGame game;
  fs::path menu = game.script("menu.txt", "waitfor \"No game sessions in play\" 30\nquit\n");
  fs::path signIn = game.script("signin.txt", "waitfor ~\"Continue as \" 30\nquit\n");
  fs::path toTerms = game.script("terms.txt",
                                 "waitfor \"Continue as Bob Baker\" 30\n"
                                 "tap \"Continue as Bob Baker\"\n"
                                 "waitfor ~\"By using Quillora you agree\" 30\nquit\n");
  fs::path toMenu = game.script("alice.txt",
                                "waitfor \"Continue as Alice Archer\" 30\n"
                                "tap \"Continue as Alice Archer\"\n"
                                "waitfor \"No game sessions in play\" 30\nquit\n");
  int fresh = 0;  // profiles made so far, each new to the machine

  World() {
    const fs::path first = game.script("first.txt",
                                       "waitfor ~\"By using Quillora you agree\" 30\n"
                                       "tap \"I Agree\"\n"
                                       "waitfor \"No game sessions in play\" 30\nquit\n");
    if (game.run({.script = first}) != 0) throw std::runtime_error("the first sign-in failed");
  }

  bool launch(bool headless, const fs::path& script) {
    return game.run({.headless = headless, .script = script}) == 0;
  }
  // A first launch: a profile of its own, and no player named, so the sheet asks.
  bool launchFresh(bool headless, const fs::path& script) {
    return game.run({.profile = "fresh" + std::to_string(++fresh),
                     .fbUser = "",
                     .headless = headless,
                     .script = script}) == 0;
  }
};

World& world() {
  static World w;
  return w;
}

void startup(benchmark::State& state, bool headless) {
  World& w = world();
  for (auto _ : state) {
    if (!w.launch(headless, w.menu)) state.SkipWithError("the game did not reach the menu");
  }
}

void firstLaunch(benchmark::State& state, bool headless, fs::path World::*script) {
  World& w = world();
  for (auto _ : state) {
    if (!w.launchFresh(headless, w.*script)) state.SkipWithError("the game did not get there");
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

void BM_StartupToSignInHeadless(benchmark::State& state) {
  firstLaunch(state, true, &World::signIn);
}
void BM_StartupToSignInWindow(benchmark::State& state) {
  firstLaunch(state, false, &World::signIn);
}
void BM_FirstLaunchToTermsHeadless(benchmark::State& state) {
  firstLaunch(state, true, &World::toTerms);
}
void BM_FirstLaunchToTermsWindow(benchmark::State& state) {
  firstLaunch(state, false, &World::toTerms);
}
void BM_FirstLaunchToMenuHeadless(benchmark::State& state) {
  firstLaunch(state, true, &World::toMenu);
}
void BM_FirstLaunchToMenuWindow(benchmark::State& state) {
  firstLaunch(state, false, &World::toMenu);
}
BENCHMARK(BM_StartupToSignInHeadless)->Iterations(10)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_StartupToSignInWindow)->Iterations(10)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FirstLaunchToTermsHeadless)
    ->Iterations(10)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_FirstLaunchToTermsWindow)
    ->Iterations(10)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_FirstLaunchToMenuHeadless)
    ->Iterations(10)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_FirstLaunchToMenuWindow)->Iterations(10)->Unit(benchmark::kMillisecond)->UseRealTime();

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
  const fs::path bundle = w.game.dir() / "bundle.pem";
  if (!fs::exists(bundle)) {
    std::ifstream system("/etc/ssl/certs/ca-certificates.crt"),
        extra(w.game.dir() / "data" / "cert.pem");
    std::ofstream out(bundle);
    out << system.rdbuf() << "\n" << extra.rdbuf();
  }
  const std::string url = w.game.root() + "api/v1/checkconnection";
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
