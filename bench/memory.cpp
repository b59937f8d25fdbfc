// The memory of one running game: the real game (headless, and in a window at 640 x 960 on SDL's
// offscreen driver) against a real quillora-server, read from /proc while it runs:
//   - at the menu, with one game in play, its row and the opponent's thumbnail shown;
//   - on the drawing screen, over the opponent's photo, before the first stroke;
//   - there after 20,000 points drawn through the screen's canvas in strokes of 100 (what
//     bench_draw's heaviest case holds).
// For each: resident memory (VmRSS) and the peak so far (VmHWM), split into anonymous memory
// and file-backed pages (the libraries' code, the mapped fonts and font caches), with malloc's
// main heap (the [heap] mapping: small objects) apart from the rest of the anonymous memory
// (large blocks such as pixel surfaces and decoded pictures, thread stacks, the GL driver's).
// The largest mappings of the last reading say what dominates.
//
// Beside it, the raw library doing the work the drawing adds: the three 640 x 640 ARGB32 Cairo
// surfaces the canvas keeps at scale 2 (the picture with the older strokes, the one beneath the
// newest stroke, and the one shown), made and painted in this process; the drawing's growth is
// reported against them as a ratio.
#include <cairo.h>
#include <signal.h>

#include <algorithm>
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

// Where the memory is, in kB: the figures of /proc/PID/status, and the resident size of each
// mapping of /proc/PID/smaps by its file's name ("[heap]", "[anonymous]" for none).
struct Memory {
  long rss = 0, peak = 0, anon = 0, file = 0, heap = 0;
  std::map<std::string, long> mappings;
};

Memory memoryOf(const std::string& pid) {
  Memory m;
  std::map<std::string, long> kb;
  std::ifstream status("/proc/" + pid + "/status");
  std::string line, key;
  long value = 0;
  while (std::getline(status, line)) {
    std::istringstream fields(line);
    if (fields >> key >> value) kb[key] = value;
  }
  m.rss = kb["VmRSS:"], m.peak = kb["VmHWM:"], m.anon = kb["RssAnon:"];
  m.file = kb["RssFile:"] + kb["RssShmem:"];
  // A mapping's line starts with its address range; its fields ("Rss:  12 kB") follow.
  std::ifstream smaps("/proc/" + pid + "/smaps");
  std::string name;
  while (std::getline(smaps, line)) {
    std::istringstream fields(line);
    std::string first, rest;
    fields >> first;
    if (first.find('-') != std::string::npos && first.back() != ':') {
      for (int skip = 0; skip < 4; ++skip) fields >> rest;  // perms, offset, device, inode
      std::getline(fields >> std::ws, name);
      name = name.empty() ? "[anonymous]" : fs::path(name).filename().string();
    } else if (first == "Rss:" && fields >> value) {
      m.mappings[name] += value;
    }
  }
  m.heap = m.mappings["[heap]"];
  return m;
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
  std::printf(
      "  %-30s RSS %6.1f MB  peak %6.1f MB  (heap %5.1f, other anonymous %5.1f, files %5.1f)\n",
      what, mb(m.rss), mb(m.peak), mb(m.heap), mb(m.anon - m.heap), mb(m.file));
}

void printLargest(const Memory& m, std::size_t count) {
  std::vector<std::pair<long, std::string>> sizes;
  for (const auto& [name, kb] : m.mappings) sizes.emplace_back(kb, name);
  std::sort(sizes.rbegin(), sizes.rend());
  std::printf("  largest:");
  for (std::size_t i = 0; i < std::min(count, sizes.size()); ++i)
    std::printf("%s %s %.1f MB", i ? "," : "", sizes[i].second.c_str(), mb(sizes[i].first));
  std::printf("\n");
}

}  // namespace

int main() {
  bench::LiveGame world;
  const std::string dumps = (world.dir() / "dump-").string();
  // Bob and Alice sign in and agree to the terms; Alice starts a game with the stranger the
  // server finds (Bob, the only other player), so that her menu offers her a drawing turn.
  const fs::path first = world.agreeScript();
  const fs::path newGame = world.strangerGameScript();
  if (world.run({.profile = "bob", .fbUser = "bob", .script = first}) != 0 ||
      world.run({.script = first}) != 0 || world.run({.script = newGame}) != 0) {
    std::fprintf(stderr, "memory: the game could not be set up; see %s\n",
                 (world.dir() / "game.log").c_str());
    return 1;
  }

  const long raw = rawSurfacesKb();
  std::printf("Memory of one running game (the game process, read from /proc)\n");
  // The headless game draws no frames of its own: once as it runs, once asked for a frame (a
  // screenshot) before each reading, so that it holds the pixels a window's game does.
  struct Mode {
    std::string tag;
    bool headless, frames;
  };
  for (const Mode& mode : {Mode{"headless", true, false}, Mode{"headless-frames", true, true},
                           Mode{"window", false, true}}) {
    const std::string at = dumps + mode.tag + "-";
    auto reading = [&](const std::string& name) {
      return (mode.headless && mode.frames ? "screenshot " + at + name + ".png\n" : "") + "dump " +
             at + name + ".json\n";
    };
    // A second or two after each step, for the frames and pictures it brings.
    const fs::path script = world.script(
        "memory-" + mode.tag + ".txt",
        "waitfor \"make Bob famous\" 30\nwait 2\n" + reading("menu") +
            "tap \"make Bob famous\"\nwaitfor @\"celebrity\" 10\ntap @\"celebrity\"\n"
            "waitfor \"Undo\" 10\nwait 2\n" +
            reading("empty") + drawing() + "wait 1\n" + reading("drawn") + "wait 1\nquit\n");
    const pid_t game = world.start({.headless = mode.headless, .script = script});
    const Memory menu = when(game, at + "menu.json");
    const Memory empty = when(game, at + "empty.json");
    const Memory drawn = when(game, at + "drawn.json");
    if (bench::LiveGame::finish(game) != 0) {
      std::fprintf(stderr, "memory: the %s game did not finish its script; see %s\n",
                   mode.tag.c_str(), (world.dir() / "game.log").c_str());
      return 1;
    }
    std::printf("%s:\n", mode.tag.c_str());
    print("at the menu", menu);
    print("drawing screen, no stroke", empty);
    print("drawing screen, 20,000 points", drawn);
    printLargest(drawn, 6);
    std::printf(
        "  the drawing screen over the menu: %+.1f MB, %.2f of the canvas's %d raw Cairo "
        "surfaces (%.1f MB); the 20,000 points: %+.1f MB\n",
        mb(empty.rss - menu.rss), static_cast<double>(empty.rss - menu.rss) / raw, kCanvasSurfaces,
        mb(raw), mb(drawn.rss - empty.rss));
  }
  return 0;
}
