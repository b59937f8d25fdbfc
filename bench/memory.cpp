// The memory of one running game: the real game (headless, and in a window at 640 x 960 on SDL's
// offscreen driver) against a real quillora-server, read from /proc while it runs:
//   - at the menu, with one game in play, its row and the opponent's thumbnail shown;
//   - on the drawing screen, over the opponent's photo, after 20,000 points drawn through the
//     screen's canvas in strokes of 100 (what bench_draw's heaviest case holds).
// For each: resident memory (VmRSS) and the peak so far (VmHWM), split into anonymous memory
// (the heap, pixel surfaces) and file-backed pages (the libraries' code and the mapped fonts).
//
// Beside it, the raw library doing the work the drawing adds: the three 640 x 640 ARGB32 Cairo
// surfaces the canvas keeps at scale 2 (the picture with the older strokes, the one beneath the
// newest stroke, and the one shown), made and painted in this process; the game's growth from
// the menu to the drawing is reported against them as a ratio.
#include <cairo.h>
#include <signal.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "live_game.h"

namespace {

namespace fs = std::filesystem;

constexpr int kPoints = 20000;
constexpr int kStrokePoints = 100;
constexpr int kCanvasSurfaces = 3;
constexpr int kSurfacePixels = 640;

// The kB figures of /proc/PID/status that say where the memory is.
struct Memory {
  long rss = 0, peak = 0, anon = 0, file = 0;
};

Memory memoryOf(const std::string& pid) {
  std::ifstream in("/proc/" + pid + "/status");
  std::map<std::string, long> kb;
  std::string key;
  long value = 0;
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    if (fields >> key >> value) kb[key] = value;
  }
  return {kb["VmRSS:"], kb["VmHWM:"], kb["RssAnon:"], kb["RssFile:"] + kb["RssShmem:"]};
}

// Waits for the game to write `marker` (a display dump the script asks for), then reads it.
Memory when(pid_t game, const fs::path& marker) {
  for (int i = 0; i < 1200; ++i) {
    if (fs::exists(marker)) return memoryOf(std::to_string(game));
    if (kill(game, 0) != 0) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  throw std::runtime_error("the game did not reach " + marker.filename().string());
}

// Strokes of kStrokePoints along chords of a looping curve over the photo; each drag is a began,
// 99 moves and an end, so a point each but the end.
std::string drawing() {
  std::string lines;
  auto at = [](double t) {
    return std::to_string(150 + 110 * std::cos(t)) + " " +
           std::to_string(265 + 120 * std::sin(1.3 * t));
  };
  for (int i = 0; i < kPoints / kStrokePoints; ++i)
    lines += "drag " + at(0.3 * i) + " " + at(0.3 * i + 0.25) + " " +
             std::to_string(kStrokePoints - 1) + "\n";
  return lines;
}

// What the canvas's surfaces cost in a process of their own: made and painted, so every page is
// touched as the game's are.
long rawSurfacesKb() {
  const long before = memoryOf("self").anon;
  std::vector<cairo_surface_t*> surfaces;
  for (int i = 0; i < kCanvasSurfaces; ++i) {
    cairo_surface_t* s =
        cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kSurfacePixels, kSurfacePixels);
    cairo_t* cr = cairo_create(s);
    cairo_set_source_rgb(cr, 0.8, 0.65, 0.55);
    cairo_paint(cr);
    cairo_destroy(cr);
    surfaces.push_back(s);
  }
  const long grown = memoryOf("self").anon - before;
  for (cairo_surface_t* s : surfaces) cairo_surface_destroy(s);
  return grown;
}

double mb(long kb) {
  return kb / 1024.0;
}

void print(const char* what, const Memory& m) {
  std::printf("  %-34s RSS %6.1f MB  peak %6.1f MB  (anonymous %6.1f, files %6.1f)\n", what,
              mb(m.rss), mb(m.peak), mb(m.anon), mb(m.file));
}

}  // namespace

int main() {
  bench::LiveGame world;
  const std::string dumps = (world.dir() / "dump-").string();
  // Bob and Alice sign in and agree to the terms; Alice starts a game with the stranger the
  // server finds (Bob, the only other player), so that her menu offers her a drawing turn.
  const fs::path first = world.script("first.txt",
                                      "waitfor ~\"By using Quillora you agree\" 30\n"
                                      "tap \"I Agree\"\n"
                                      "waitfor \"No game sessions in play\" 30\nquit\n");
  const fs::path newGame = world.script("new_game.txt",
                                        "waitfor \"New Game\" 30\ntap \"New Game\"\n"
                                        "waitfor \"Movie stars\" 10\ntap \"Movie stars\"\n"
                                        "waitfor \"Use this one\" 10\ntap \"Use this one\"\n"
                                        "waitfor \"Stranger\" 10\ntap \"Stranger\"\n"
                                        "waitfor ~\"A game session has now been started\" 10\n"
                                        "wait 1\ntap \"OK\"\n"
                                        "waitfor \"make Bob famous\" 10\nquit\n");
  if (world.run({.profile = "bob", .fbUser = "bob", .script = first}) != 0 ||
      world.run({.script = first}) != 0 || world.run({.script = newGame}) != 0) {
    std::fprintf(stderr, "memory: the game could not be set up; see %s\n",
                 (world.dir() / "game.log").c_str());
    return 1;
  }

  const long raw = rawSurfacesKb();
  std::printf("Memory of one running game (the game process, read from /proc)\n");
  for (const bool headless : {true, false}) {
    const std::string tag = headless ? "headless" : "window";
    // A second between the last step and each reading, for the frames and pictures it brings.
    const fs::path script =
        world.script("memory-" + tag + ".txt",
                     "waitfor \"make Bob famous\" 30\nwait 2\ndump " + dumps + tag +
                         "-menu.json\nwait 2\n"
                         "tap \"make Bob famous\"\nwaitfor @\"celebrity\" 10\ntap @\"celebrity\"\n"
                         "waitfor \"Undo\" 10\nwait 2\n" +
                         drawing() + "wait 1\ndump " + dumps + tag + "-drawn.json\nwait 2\nquit\n");
    const pid_t game = world.start({.headless = headless, .script = script});
    const Memory menu = when(game, dumps + tag + "-menu.json");
    const Memory drawn = when(game, dumps + tag + "-drawn.json");
    if (bench::LiveGame::finish(game) != 0) {
      std::fprintf(stderr, "memory: the %s game did not finish its script; see %s\n", tag.c_str(),
                   (world.dir() / "game.log").c_str());
      return 1;
    }
    std::printf("%s:\n", tag.c_str());
    print("at the menu", menu);
    print("drawing screen, 20,000 points", drawn);
    std::printf(
        "  grown from the menu %.1f MB (anonymous %.1f MB): %.2f of the canvas's %d raw "
        "Cairo surfaces (%.1f MB)\n",
        mb(drawn.rss - menu.rss), mb(drawn.anon - menu.anon),
        static_cast<double>(drawn.rss - menu.rss) / raw, kCanvasSurfaces, mb(raw));
  }
  return 0;
}
