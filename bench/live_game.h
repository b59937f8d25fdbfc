// The real game against a real quillora-server, as a player meets it: the server on a free port
// with a fresh data folder, and the game's profiles under homes of their own, all in one
// temporary folder that goes when the benchmark ends. The start-up and memory benchmarks drive
// the game through it with UI scripts.
//
// QUILLORA_BENCH_GAME=path runs another build of the game (e.g. an older one) against the same
// server.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

namespace bench {

// One launch of the game. An empty `fbUser` leaves the choice to the sign-in sheet (or to the
// player the profile kept).
struct Launch {
  std::string profile = "alice";
  std::string fbUser = "alice";
  bool headless = true;
  std::filesystem::path script = {};  // none: read from the pipe start() is given
  // A window on this X display (":N") instead of SDL's offscreen driver, at `scale` (0: the one
  // that fits the screen), with `env` on top.
  std::string display = {};
  int scale = 2;
  std::vector<std::string> env = {};
};

class LiveGame {
 public:
  LiveGame();
  ~LiveGame();
  LiveGame(const LiveGame&) = delete;
  LiveGame& operator=(const LiveGame&) = delete;

  const std::filesystem::path& dir() const { return dir_; }
  // The server's root address, "https://127.0.0.1:PORT/".
  const std::string& root() const { return root_; }

  // Writes a UI script into the folder; returns its path.
  std::filesystem::path script(const std::string& name, const std::string& text) const;
  // The scripts the benchmarks share: a first launch agreeing to the terms, and a new game with
  // the stranger the server finds (Bob, the only other player) up to Alice's drawing turn.
  std::filesystem::path agreeScript() const;
  std::filesystem::path strangerGameScript() const;

  // The game, started and not waited for. Without a script file it runs the lines written to
  // `input` and writes each line's outcome to `output` (its standard input and output).
  pid_t start(const Launch& launch, int input = -1, int output = -1) const;
  // Waits for a started game; its exit code (128 when it did not exit by itself).
  static int finish(pid_t game);
  int run(const Launch& launch) const { return finish(start(launch)); }

 private:
  std::filesystem::path dir_;
  pid_t server_ = 0;
  std::string root_;
  std::string game_;
};

}  // namespace bench
