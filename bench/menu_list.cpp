// Building the menu's sessions list from a large reply, as the real menu does it on the headless
// backend: decoding, row texts, thumbnails asked for, every row laid out. Hostile names of
// 10,000 characters must cost about what ordinary ones do.
#include <benchmark/benchmark.h>

#include "menu_fixture.h"

using namespace menutest;

namespace {

std::string reply(int sessions, std::size_t nameLength) {
  json items = json::array();
  for (int i = 0; i < sessions; ++i)
    items.push_back(session(std::to_string(100 + i), i % 2 ? "1" : "3", 1,
                            player(std::to_string(1000 + i), std::string(nameLength, 'n'))));
  return json{{"items", items}}.dump();
}

void BM_MenuList(benchmark::State& state) {
  MenuGame m;
  m.passCheck();
  const std::string body =
      reply(static_cast<int>(state.range(0)), static_cast<std::size_t>(state.range(1)));
  for (auto _ : state) {
    m.game.replyText("gamesessions/fetch/1", 200, body);
    m.game.engine().render();
    state.PauseTiming();
    auto& net = m.game.network();
    for (const auto& open : net.open())  // the thumbnails asked for
      if (open.url.find("gamesessions/fetch/") == std::string::npos) net.fail(open.id);
    net.clear();
    m.game.advance(30000);  // the next refresh
    state.ResumeTiming();
  }
  state.counters["rows"] = static_cast<double>(m.rows().size());
}
BENCHMARK(BM_MenuList)
    ->Args({30, 8})
    ->Args({30, 10000})
    ->Args({3000, 8})
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);  // the fixture's assertions report through gtest
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  return 0;
}
