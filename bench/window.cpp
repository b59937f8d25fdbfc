// The game in a real X window, as a player feels it: the real game against a real quillora-server
// on an Xvfb of its own (started here; without Xvfb the benchmark says so and is skipped). Input
// goes in through the X server as a mouse's does (XTest), and a frame counts as shown when the X
// server reports the window's pixels changed (Damage) and the pixel under the newest point has
// the stroke's colour. For each way of showing frames (the window surface, and SDL's renderer
// with a streaming texture), at scale 1 and 2:
//   - resident memory (VmRSS) at the menu, and on the drawing screen after 20,000 points;
//   - input → frame shown while drawing: a point every 1/120 s for 8 s, each where nothing was
//     drawn yet (median, p99), and the game's CPU over those 8 s, as a share of one core;
//   - "Send" over those 20,000 points: the frame after the release, against the one after the
//     press (its difference is what the capture and the upload's start cost).
// Goals: RSS at the menu under 80 MB; CPU while drawing under 10 % of a core at scale 2; input →
// frame median at most one frame interval (16.7 ms at 60 Hz); Send at scale 1 under 3 ms.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xdamage.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fstream>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "live_game.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point t, Clock::time_point now = Clock::now()) {
  return std::chrono::duration<double, std::milli>(now - t).count();
}

// An Xvfb of our own on a free display number, gone with this object.
class Xvfb {
 public:
  Xvfb(int width, int height) {
    int fds[2];
    if (pipe(fds) != 0) throw std::runtime_error("no pipe");
    const std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
    const std::string fd = std::to_string(fds[1]);
    const char* argv[] = {"Xvfb",         "-displayfd", fd.c_str(), "-screen", "0",
                          screen.c_str(), "-nolisten",  "tcp",      nullptr};
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_addopen(&files, 2, "/dev/null", O_WRONLY, 0);
    const int failed =
        posix_spawnp(&pid_, "Xvfb", &files, nullptr, const_cast<char**>(argv), environ);
    posix_spawn_file_actions_destroy(&files);
    close(fds[1]);
    std::string number;
    char c = 0;
    while (!failed && read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    close(fds[0]);
    if (failed || number.empty()) throw std::runtime_error("Xvfb did not start");
    display_ = ":" + number;
  }
  ~Xvfb() {
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
  }
  const std::string& display() const { return display_; }

 private:
  pid_t pid_ = 0;
  std::string display_;
};

bool haveXvfb() {
  for (std::istringstream path(std::getenv("PATH") ? std::getenv("PATH") : ""); !path.eof();) {
    std::string dir;
    std::getline(path, dir, ':');
    if (!dir.empty() && access((fs::path(dir) / "Xvfb").c_str(), X_OK) == 0) return true;
  }
  return false;
}

// The game driven line by line through `--script -`.
class Script {
 public:
  Script(const bench::LiveGame& world, bench::Launch launch) {
    // Only the game's ends reach it (as its input and output): it must see the end of its input.
    int in[2], out[2];
    if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0)
      throw std::runtime_error("no pipe");
    pid_ = world.start(launch, in[0], out[1]);
    close(in[0]);
    close(out[1]);
    to_ = in[1];
    from_ = fdopen(out[0], "r");
  }
  ~Script() {
    if (to_ >= 0) close(to_);
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      bench::LiveGame::finish(pid_);
    }
    if (from_) fclose(from_);
  }
  pid_t pid() const { return pid_; }
  // Runs one line; throws when the game reports a failure or ends.
  void run(const std::string& line) {
    const std::string text = line + "\n";
    if (write(to_, text.data(), text.size()) != static_cast<ssize_t>(text.size()))
      throw std::runtime_error("the game is gone");
    // The game's own log lines come the same way: the outcome is the line about the script.
    char* buffer = nullptr;
    std::size_t size = 0;
    std::string reply;
    while (reply.rfind("script line ", 0) != 0) {
      if (getline(&buffer, &size, from_) < 0) {
        std::free(buffer);
        throw std::runtime_error("the game is gone");
      }
      reply = buffer;
    }
    std::free(buffer);
    if (reply.find(": done") == std::string::npos) throw std::runtime_error("game: " + reply);
  }
  int quit() {
    close(to_);
    to_ = -1;
    const int code = bench::LiveGame::finish(pid_);
    pid_ = 0;
    return code;
  }

 private:
  pid_t pid_ = 0;
  int to_ = -1;
  FILE* from_ = nullptr;
};

long rssKb(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string key;
  long value = 0;
  while (status >> key) {
    if (key == "VmRSS:" && status >> value) return value;
    status.ignore(1 << 10, '\n');
  }
  return 0;
}

// The game's CPU time so far (user and system), in seconds.
double cpuSeconds(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string all((std::istreambuf_iterator<char>(stat)), {});
  std::istringstream fields(all.substr(all.rfind(')') + 2));
  std::string skip;
  for (int i = 3; i < 14; ++i) fields >> skip;  // state ... cmajflt
  double user = 0, system = 0;
  fields >> user >> system;
  return (user + system) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// The game's window, seen from the X server.
class Window {
 public:
  Window(const std::string& display, pid_t game, int scale) : scale_(scale) {
    // The game's window may go first (it quits): what then fails about it does not matter.
    XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    dpy_ = XOpenDisplay(display.c_str());
    if (!dpy_) throw std::runtime_error("cannot open " + display);
    int error = 0;
    if (!XDamageQueryExtension(dpy_, &damageEvent_, &error))
      throw std::runtime_error("no Damage extension");
    const Atom pidAtom = XInternAtom(dpy_, "_NET_WM_PID", False);
    for (int i = 0; i < 200 && !win_; ++i) {
      ::Window root = 0, parent = 0, *children = nullptr;
      unsigned count = 0;
      XQueryTree(dpy_, DefaultRootWindow(dpy_), &root, &parent, &children, &count);
      for (unsigned c = 0; c < count && !win_; ++c) {
        Atom type = 0;
        int format = 0;
        unsigned long items = 0, after = 0;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(dpy_, children[c], pidAtom, 0, 1, False, XA_CARDINAL, &type, &format,
                               &items, &after, &data) == Success &&
            data && items == 1 &&
            *reinterpret_cast<unsigned long*>(data) == static_cast<unsigned long>(game))
          win_ = children[c];
        if (data) XFree(data);
      }
      if (children) XFree(children);
      if (!win_) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    if (!win_) throw std::runtime_error("the game's window did not appear");
    ::Window child = 0;
    XTranslateCoordinates(dpy_, win_, DefaultRootWindow(dpy_), 0, 0, &originX_, &originY_, &child);
    damage_ = XDamageCreate(dpy_, win_, XDamageReportNonEmpty);
    XSync(dpy_, False);
  }
  ~Window() {
    if (damage_) XDamageDestroy(dpy_, damage_);
    XCloseDisplay(dpy_);
  }

  // The screen pixel of a content point.
  std::pair<int, int> screen(double x, double y) const {
    return {originX_ + static_cast<int>(std::lround(x * scale_)),
            originY_ + static_cast<int>(std::lround(y * scale_))};
  }
  void move(double x, double y) {
    const auto [sx, sy] = screen(x, y);
    XTestFakeMotionEvent(dpy_, DefaultScreen(dpy_), sx, sy, CurrentTime);
    XFlush(dpy_);
  }
  void button(bool down) {
    XTestFakeButtonEvent(dpy_, 1, down ? True : False, CurrentTime);
    XFlush(dpy_);
  }
  // Waits until the window's pixels change or `until` passes; true when they did.
  bool damaged(Clock::time_point until) {
    for (;;) {
      while (XPending(dpy_)) {
        XEvent event;
        XNextEvent(dpy_, &event);
        if (event.type == damageEvent_ + XDamageNotify) {
          XDamageSubtract(dpy_, damage_, None, None);
          XFlush(dpy_);
          return true;
        }
      }
      const double left = msSince(Clock::now(), until);
      if (left <= 0) return false;
      pollfd p{ConnectionNumber(dpy_), POLLIN, 0};
      poll(&p, 1, static_cast<int>(std::ceil(left)));
    }
  }
  void drain() {
    while (damaged(Clock::now() + std::chrono::milliseconds(200))) {
    }
  }
  // Whether the window shows the stroke's red at a content point.
  bool red(double x, double y) {
    const int wx = static_cast<int>(std::lround(x * scale_));
    const int wy = static_cast<int>(std::lround(y * scale_));
    XImage* image = XGetImage(dpy_, win_, wx, wy, 1, 1, AllPlanes, ZPixmap);
    if (!image) return false;
    const unsigned long p = XGetPixel(image, 0, 0);
    XDestroyImage(image);
    return ((p >> 16) & 0xff) > 200 && ((p >> 8) & 0xff) < 60 && (p & 0xff) < 60;
  }

 private:
  Display* dpy_ = nullptr;
  ::Window win_ = 0;
  Damage damage_ = 0;
  int damageEvent_ = 0;
  int originX_ = 0, originY_ = 0;
  int scale_;
};

double percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, static_cast<std::size_t>(p * (v.size() - 1) + 0.5))];
}

// Points along rows across the drawing area, each far enough from the ones before for the pixel
// under it to be untouched until it is drawn: rows 15 points apart, 8 points between points,
// back and forth; a second pass lies between the first one's rows.
std::vector<std::pair<double, double>> freshPoints(std::size_t count) {
  std::vector<std::pair<double, double>> points;
  for (int pass = 0; pass < 2; ++pass) {
    const double left = pass ? 28 : 20, right = pass ? 292 : 300, top = pass ? 137.5 : 130;
    for (int row = 0; top + row * 15 <= 400; ++row) {
      const double y = top + row * 15;
      for (double x = 0; left + x <= right; x += 8)
        points.push_back({row % 2 ? right - x : left + x, y});
    }
  }
  points.resize(std::min(points.size(), count));
  return points;
}

struct Figures {
  double menuMb = 0, drawnMb = 0, medianMs = 0, p99Ms = 0, cpuShare = 0;
  double pressMs = 0, releaseMs = 0;
  std::size_t frames = 0, points = 0, missed = 0;
};

// Strokes of 100 points along chords of a looping curve, through the script as bench_memory
// draws them.
std::string drawingLines(int points) {
  std::string lines;
  auto at = [](double t) {
    return std::to_string(150 + 110 * std::cos(t)) + " " +
           std::to_string(265 + 120 * std::sin(1.3 * t));
  };
  for (int i = 0; i < points / 100; ++i)
    lines += "drag " + at(0.3 * i) + " " + at(0.3 * i + 0.25) + " 99\n";
  return lines;
}

Figures measure(const bench::LiveGame& world, const std::string& display, int scale,
                const std::string& present) {
  constexpr double kHz = 120, kSeconds = 8;
  Figures f;
  Script game(world, {.headless = false,
                      .display = display,
                      .scale = scale,
                      .env = {"SDL_VIDEODRIVER=x11", "QUILLORA_PRESENT=" + present}});
  game.run("waitfor \"make Bob famous\" 30");
  game.run("wait 2");
  f.menuMb = rssKb(game.pid()) / 1024.0;
  game.run("tap \"make Bob famous\"");
  game.run("waitfor @\"celebrity\" 10");
  game.run("tap @\"celebrity\"");
  game.run("waitfor \"Undo\" 10");
  game.run("wait 2");
  game.run("tap @\"swatch1\"");  // red
  game.run("wait 1");
  Window window(display, game.pid(), scale);
  window.drain();

  // A stroke at 120 points a second, each point's frame looked for as it comes.
  const auto points = freshPoints(static_cast<std::size_t>(kHz * kSeconds));
  const auto period =
      std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(1 / kHz));
  std::deque<std::pair<std::size_t, Clock::time_point>> waiting;
  std::vector<double> latencies;
  window.move(points[0].first, points[0].second);
  window.button(true);
  const double cpu0 = cpuSeconds(game.pid());
  const auto start = Clock::now();
  for (std::size_t i = 0; i < points.size();) {
    const auto due = start + period * i;
    if (Clock::now() >= due) {
      window.move(points[i].first, points[i].second);
      waiting.push_back({i, Clock::now()});
      ++i;
      continue;
    }
    if (!window.damaged(due)) continue;
    const auto shown = Clock::now();
    ++f.frames;
    while (!waiting.empty() &&
           window.red(points[waiting.front().first].first, points[waiting.front().first].second)) {
      latencies.push_back(msSince(waiting.front().second, shown));
      waiting.pop_front();
    }
  }
  while (!waiting.empty() && window.damaged(Clock::now() + std::chrono::milliseconds(500))) {
    const auto shown = Clock::now();
    while (!waiting.empty() &&
           window.red(points[waiting.front().first].first, points[waiting.front().first].second)) {
      latencies.push_back(msSince(waiting.front().second, shown));
      waiting.pop_front();
    }
  }
  f.cpuShare = (cpuSeconds(game.pid()) - cpu0) / (msSince(start) / 1000);
  window.button(false);
  f.points = points.size();
  f.missed = waiting.size();
  f.medianMs = percentile(latencies, 0.5);
  f.p99Ms = percentile(latencies, 0.99);

  // 20,000 points in all, then "Send": the frames after its press and after its release.
  game.run("tap \"Erase\"");
  std::istringstream lines(drawingLines(20000));
  for (std::string line; std::getline(lines, line);) game.run(line);
  game.run("wait 1");
  f.drawnMb = rssKb(game.pid()) / 1024.0;
  window.drain();
  window.move(264, 452);
  window.drain();
  auto at = Clock::now();
  window.button(true);
  if (window.damaged(at + std::chrono::seconds(2))) f.pressMs = msSince(at);
  window.drain();
  at = Clock::now();
  window.button(false);
  if (window.damaged(at + std::chrono::seconds(2))) f.releaseMs = msSince(at);
  game.run("waitfor \"OK\" 10");  // the notice: the drawing went up
  game.quit();                    // the end of its input
  return f;
}

}  // namespace

int main() {
  setvbuf(stdout, nullptr, _IOLBF, 0);  // each mode's line as it is measured
  if (!haveXvfb()) {
    std::printf("bench_window: skipped: Xvfb is not installed (Debian's xvfb package)\n");
    return 0;
  }
  bench::LiveGame world;
  const fs::path first = world.agreeScript();
  const fs::path newGame = world.strangerGameScript();
  struct Mode {
    const char* present;
    int scale;
  };
  const Mode modes[] = {{"surface", 1}, {"surface", 2}, {"texture", 1}, {"texture", 2}};
  // Bob and Alice agree to the terms; before each drawing Alice starts a game with Bob (the
  // stranger the server finds, the only other player).
  const bool ready = world.run({.profile = "bob", .fbUser = "bob", .script = first}) == 0 &&
                     world.run({.script = first}) == 0;
  if (!ready) {
    std::fprintf(stderr, "bench_window: the game could not be set up; see %s\n",
                 (world.dir() / "game.log").c_str());
    return 1;
  }
  std::printf("The game in an X window (Xvfb), driven through the X server\n");
  std::printf("%-8s %5s %9s %11s %13s %9s %9s %11s %11s\n", "present", "scale", "menu MB",
              "20,000 MB", "frame median", "p99", "CPU", "Send press", "release");
  for (const Mode& mode : modes) {
    // 1366 x 768, where the game opens at scale 1, as on a small laptop; a larger screen for 2.
    Xvfb x(mode.scale == 1 ? 1366 : 1920, mode.scale == 1 ? 768 : 1200);
    try {
      if (world.run({.script = newGame}) != 0) throw std::runtime_error("no new game");
      const Figures f = measure(world, x.display(), mode.scale, mode.present);
      std::printf("%-8s %5d %9.1f %11.1f %10.1f ms %6.1f ms %7.1f %% %8.1f ms %8.1f ms\n",
                  mode.present, mode.scale, f.menuMb, f.drawnMb, f.medianMs, f.p99Ms,
                  100 * f.cpuShare, f.pressMs, f.releaseMs);
      if (f.missed) std::printf("  (%zu of %zu points never showed)\n", f.missed, f.points);
    } catch (const std::exception& e) {
      // The folder goes with the server: its log's end, here.
      std::fprintf(stderr, "bench_window: %s (%s at %d); the game's log ends:\n", e.what(),
                   mode.present, mode.scale);
      std::ifstream log(world.dir() / "game.log");
      std::deque<std::string> last;
      for (std::string line; std::getline(log, line);) {
        last.push_back(line.substr(0, 200));
        if (last.size() > 15) last.pop_front();
      }
      for (const auto& line : last) std::fprintf(stderr, "  %s\n", line.c_str());
      return 1;
    }
  }
  std::printf("Send's own cost is the release's frame less the press's.\n");
  return 0;
}
