// UI scripts (--script FILE): one command a line, run on the loop of either backend.
//
//   wait SECONDS                 waitfor "TEXT" [TIMEOUT]      tap "TEXT" [N]
//   tapat X Y                    press X Y SECONDS             drag X1 Y1 X2 Y2 [STEPS]
//   key back                     screenshot FILE               dump FILE
//   drop FILE                    count "TEXT" N                quit
//   waitgone "TEXT" [TIMEOUT]
//
// "TEXT" matches a visible object carrying exactly that text or label; ~"TEXT" one whose text
// contains it; @"NAME" one of that name (a swatch, a thumbnail: parts that show no text); N picks
// the N-th such object, frontmost first (two tiles of one letter). `count` fails unless exactly N
// such objects show now; `waitgone` waits until none shows (an overlay sliding away). `#` starts
// a comment line. `drop` hands FILE to the app as a file dropped on its window. A failed waitfor,
// waitgone or tap, or a drop of a missing file, ends the app with exit code 1 and a message
// naming the line.
#pragma once

#include <string>
#include <vector>

#include "platform/timers.h"

namespace platform {

class Engine;

struct ScriptCommand {
  int line = 0;
  std::string verb;
  std::string text;  // the quoted text, file name or key name
  bool contains = false;
  bool byName = false;  // the text is an object's name
  std::vector<double> numbers;
};

// Parses a whole script. On a bad line returns false and `error` names the line.
bool parseScript(const std::string& source, std::vector<ScriptCommand>& commands,
                 std::string& error);

class ScriptRunner {
 public:
  static constexpr double defaultWaitforSeconds = 5;

  ScriptRunner(Engine& engine, std::vector<ScriptCommand> commands);
  ~ScriptRunner();
  ScriptRunner(const ScriptRunner&) = delete;
  ScriptRunner& operator=(const ScriptRunner&) = delete;

  // Runs the commands one after another on the engine's timers.
  void start();
  bool finished() const { return finished_; }
  // The failure message ("" while none).
  const std::string& error() const { return error_; }

 private:
  void next();
  void run(const ScriptCommand& command);
  void pollWaitfor(const ScriptCommand& command, TimeMs deadline);
  void fail(const ScriptCommand& command, const std::string& message);

  Engine& engine_;
  std::vector<ScriptCommand> commands_;
  std::size_t pc_ = 0;
  TimerId pending_ = 0;
  TimeMs start_ = 0;  // when the running waitfor began
  bool finished_ = false;
  std::string error_;
};

}  // namespace platform
