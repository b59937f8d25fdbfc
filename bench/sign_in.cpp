// One sign-in to an account on the server's own sign-in service: the Argon2id check of the
// password and the new token's row, on a SQLite file as a self-hosted server keeps them; beside
// it, libsodium's hash alone at the same limits. Sign-ins a second on one core is 1 / the time.
// And what the sign-in limits add to a wrong try: its check and its two counts, in the database.
#include <benchmark/benchmark.h>
#include <sodium.h>
#include <unistd.h>

#include <filesystem>

#include "graph/accounts.h"
#include "graph/graph_store.h"
#include "graph/sign_in_limits.h"

namespace {

namespace fs = std::filesystem;

void SignIn(benchmark::State& state) {
  const fs::path dir =
      fs::temp_directory_path() / ("quillora-bench-sign-in-" + std::to_string(getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  {
    quillora::standin::GraphStore store(dir / "graph.db");
    quillora::standin::Accounts accounts(store.database());
    accounts.create("Bench Player", "seven oak lanterns");
    for (auto _ : state) {
      auto in = accounts.signIn("Bench Player", "seven oak lanterns");
      if (in.token.empty()) state.SkipWithError("the sign-in failed");
      benchmark::DoNotOptimize(in);
    }
  }
  fs::remove_all(dir);
}
BENCHMARK(SignIn)->Unit(benchmark::kMillisecond)->UseRealTime();

void WrongTryCounted(benchmark::State& state) {
  const fs::path dir =
      fs::temp_directory_path() / ("quillora-bench-limits-" + std::to_string(getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  {
    quillora::standin::GraphStore store(dir / "graph.db");
    quillora::standin::SignInLimits limits(store.database());
    int i = 0;
    for (auto _ : state) {
      const std::string name = "name " + std::to_string(i % 10000);
      const std::string address = "192.0.2." + std::to_string(i++ % 250);
      benchmark::DoNotOptimize(limits.waitFor(name, address));
      limits.failed(name, address);
    }
  }
  fs::remove_all(dir);
}
BENCHMARK(WrongTryCounted)->Unit(benchmark::kMicrosecond)->UseRealTime();

void RawArgon2idVerify(benchmark::State& state) {
  if (sodium_init() < 0) return state.SkipWithError("libsodium cannot start");
  char hash[crypto_pwhash_STRBYTES];
  const std::string password = "seven oak lanterns";
  if (crypto_pwhash_str_alg(hash, password.data(), password.size(),
                            crypto_pwhash_OPSLIMIT_INTERACTIVE, crypto_pwhash_MEMLIMIT_INTERACTIVE,
                            crypto_pwhash_ALG_ARGON2ID13) != 0)
    return state.SkipWithError("out of memory for the hash");
  for (auto _ : state) {
    benchmark::DoNotOptimize(crypto_pwhash_str_verify(hash, password.data(), password.size()));
  }
}
BENCHMARK(RawArgon2idVerify)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
