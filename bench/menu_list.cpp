// Building the menu's sessions list from a large reply, as the real menu does it on the headless
// backend: decoding, row texts, thumbnails asked for, every row laid out. Hostile names of
// 10,000 characters must cost about what ordinary ones do.
#include <benchmark/benchmark.h>

#include <fstream>

#include "api/pictures.h"

#include "menu_fixture.h"
#include "picture_bytes.h"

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

// The refresh every 30 seconds bringing the same 300 sessions, their thumbnails on disk: rows
// that read as before keep their views. Goal: under 5 ms (drawing every row again took 26 ms).
void BM_MenuRefresh(benchmark::State& state) {
  MenuGame m;
  m.passCheck();
  const int sessions = static_cast<int>(state.range(0));
  for (int i = 0; i < sessions; ++i) {
    const auto file = m.game.engine().files().path(
        api::opponentPictureName(std::to_string(1000 + i)), platform::Folder::Temporary);
    std::ofstream(*file, std::ios::binary) << quillora::testing::jpegBytes(8, 8);
  }
  const std::string body = reply(sessions, 8);
  m.game.replyText("gamesessions/fetch/1", 200, body);
  m.game.engine().render();
  for (auto _ : state) {
    state.PauseTiming();
    m.game.advance(30000);
    state.ResumeTiming();
    m.game.replyText("gamesessions/fetch/1", 200, body);
    m.game.engine().render();
  }
  state.counters["rows"] = static_cast<double>(m.rows().size());
}
BENCHMARK(BM_MenuRefresh)->Arg(300)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);  // the fixture's assertions report through gtest
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  return 0;
}
