// Building the game's longest lists from large replies, as the real screens do it on the headless
// backend: the menu's sessions (decoding, row texts, thumbnails asked for, the rows laid out), the
// topics of a new game, and the friends to invite with their pictures. Hostile names of 10,000
// characters must cost about what ordinary ones do; a reply of 40,000 topics or a list of 5,000
// friends must cost what the screen can show, not what the reply holds. Beside the time, each
// reports the rows listed and those laid out, the pictures being downloaded at once, and the new
// lists the heap they hold (malloc's bytes in use once built, less those before).
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <string>

#include <fstream>

#include "api/pictures.h"

#include "menu_fixture.h"
#include "platform/ui_tree.h"
#include "picture_bytes.h"

using namespace menutest;

namespace {

double heapMB() {
  const auto info = mallinfo2();
  return static_cast<double>(info.uordblks + info.hblkhd) / (1024.0 * 1024.0);
}

// The rows of `table` that have been laid out: those holding anything drawn.
double rowsLaidOut(const platform::TableView* table) {
  double n = 0;
  if (table)
    for (std::size_t i = 0; i < table->rowCount(); ++i) n += table->rowShown(i);
  return n;
}

platform::TableView* tableNamed(TestGame& game, const char* name) {
  return dynamic_cast<platform::TableView*>(platform::findByName(game.engine().stage(), name));
}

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
  double downloads = 0;
  for (auto _ : state) {
    m.game.replyText("gamesessions/fetch/1", 200, body);
    m.game.engine().render();
    state.PauseTiming();
    auto& net = m.game.network();
    downloads = static_cast<double>(net.open().size());
    for (const auto& open : net.open())  // the thumbnails asked for
      if (open.url.find("gamesessions/fetch/") == std::string::npos) net.fail(open.id);
    net.clear();
    m.game.advance(30000);  // the next refresh
    state.ResumeTiming();
  }
  state.counters["rows"] = static_cast<double>(m.rows().size());
  state.counters["laid_out"] = rowsLaidOut(tableNamed(m.game, "sessions"));
  state.counters["downloading"] = downloads;
}
BENCHMARK(BM_MenuList)
    ->Args({30, 8})
    ->Args({30, 10000})
    ->Args({3000, 8})
    ->Unit(benchmark::kMillisecond);

// A new game's topics: one reply of `range(0)` topics in two groups.
void BM_TopicList(benchmark::State& state) {
  json groups = json::array({json::array(), json::array()});
  for (int i = 0; i < state.range(0); ++i)
    groups[i % 2].push_back(
        {{"id", std::to_string(i + 1)}, {"name", "Topic " + std::to_string(i)}});
  const std::string body = json{{"items", groups}}.dump();
  double heap = 0, laidOut = 0, rows = 0;
  for (auto _ : state) {
    state.PauseTiming();
    {
      TestGame game;
      for (const char* name : {"scene_menu", "scene_sharemenu", "scene_photo", "scene_store"})
        game.engine().scenes().add(name, [] { return std::make_unique<Blank>(); });
      game.signedIn();
      game.goTo("scene_topic");
      game.engine().render();
      const double before = heapMB();
      state.ResumeTiming();
      game.replyText("categories/1", 200, body);
      game.engine().render();
      state.PauseTiming();
      heap = heapMB() - before;
      auto* list = tableNamed(game, "topics");
      rows = list ? static_cast<double>(list->rowCount()) : 0;
      laidOut = rowsLaidOut(list);
    }
    state.ResumeTiming();
  }
  state.counters["rows"] = rows;
  state.counters["laid_out"] = laidOut;
  state.counters["heap_MB"] = heap;
}
BENCHMARK(BM_TopicList)->Arg(40)->Arg(40000)->Unit(benchmark::kMillisecond)->Iterations(3);

// The friends to invite: `range(0)` friends from the sign-in, none of whose pictures is there yet.
void BM_FriendList(benchmark::State& state) {
  std::vector<Friend> friends;
  for (int i = 0; i < state.range(0); ++i) {
    const std::string id = std::to_string(5000 + i);
    friends.push_back({id, "F" + id, "Friend " + id, "https://graph.example/" + id + ".jpg", {}});
  }
  double heap = 0, laidOut = 0, downloads = 0;
  for (auto _ : state) {
    state.PauseTiming();
    {
      TestGame game;
      for (const char* name : {"scene_menu", "scene_sharemenu", "scene_other"})
        game.engine().scenes().add(name, [] { return std::make_unique<Blank>(); });
      game.signedIn();
      globals.friendslist = friends;
      game.goTo("scene_other");
      game.engine().render();
      const double before = heapMB();
      state.ResumeTiming();
      game.goTo("scene_invite");
      game.engine().render();
      state.PauseTiming();
      heap = heapMB() - before;
      laidOut = rowsLaidOut(tableNamed(game, "friends"));
      downloads = static_cast<double>(game.network().open().size());
    }
    state.ResumeTiming();
  }
  state.counters["laid_out"] = laidOut;
  state.counters["downloading"] = downloads;
  state.counters["heap_MB"] = heap;
}
BENCHMARK(BM_FriendList)->Arg(20)->Arg(5000)->Unit(benchmark::kMillisecond)->Iterations(3);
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
