// The idle loop: with nothing to do the app must sleep. Opens the real SDL backend (the offscreen
// driver unless SDL_VIDEODRIVER says otherwise), idles 5 s with a screen shown, and reports the
// process CPU time as a share of one core (goal: below 1 %) and how late a 1 s timer fires
// (goal: within one frame, 33 ms).
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "platform/display.h"
#include "platform/engine.h"

using namespace platform;

namespace {

double cpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  auto seconds = [](const timeval& t) { return t.tv_sec + t.tv_usec / 1e6; };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

struct StillScene : Scene {
  void create(Group& view, const SceneParams&) override {
    auto bg = RectShape::create(0, 0, kContentWidth, kContentHeight);
    bg->setFillColor(Color::rgb(0.98, 0.95, 0.88));
    view.insert(bg);
    view.insert(Text::create("Idle", {.font = "Montserrat-Regular",
                                      .size = 24,
                                      .color = Color::black(),
                                      .wrapWidth = std::nullopt}));
  }
};

void BM_Idle5s(benchmark::State& state) {
  setenv("SDL_VIDEODRIVER", "offscreen", 0);
  setenv("SDL_AUDIODRIVER", "dummy", 0);
  for (auto _ : state) {
    EngineOptions options;
    options.profile = "bench-idle";
    Engine engine(options);
    engine.scenes().add("idle", [] { return std::make_unique<StillScene>(); });
    engine.scenes().gotoScene("idle");
    engine.step();  // the first frame is drawn before measuring

    TimeMs worstLate = 0;
    int fired = 0;
    const TimeMs start = engine.timers().nowMs();
    engine.timers().every(1000, [&] {
      ++fired;
      worstLate = std::max(worstLate, engine.timers().nowMs() - (start + fired * 1000));
    });
    engine.timers().after(5000, [&] { engine.quit(); });
    const double cpuBefore = cpuSeconds();
    const TimeMs wallBefore = engine.timers().nowMs();
    engine.run();
    const double cpu = cpuSeconds() - cpuBefore;
    const double wall = (engine.timers().nowMs() - wallBefore) / 1000.0;
    state.counters["cpu_percent_of_core"] = 100 * cpu / wall;
    state.counters["timer_worst_late_ms"] = static_cast<double>(worstLate);
    state.counters["timer_fired"] = fired;
    state.counters["within_one_frame"] = worstLate <= Engine::frameMs ? 1 : 0;
  }
}
BENCHMARK(BM_Idle5s)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
