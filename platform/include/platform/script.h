// UI scripts (--script FILE): one command a line, run on the loop of either backend.
//
//   wait SECONDS                 waitfor "TEXT" [TIMEOUT]      tap "TEXT" [N]
//   tapat X Y                    press X Y SECONDS             drag X1 Y1 X2 Y2 [STEPS]
//   key back                     screenshot FILE               dump FILE
//   drop FILE                    count "TEXT" N [TIMEOUT]      settle [TIMEOUT]
//   waitgone "TEXT" [TIMEOUT]    waitreplies "PART" [TIMEOUT]  quit
//   type "TEXT"                  key backspace | left | ctrl+v | ...
//
// "TEXT" matches a visible object carrying exactly that text or label; ~"TEXT" one whose text
// contains it; @"NAME" one of that name (a control without a text: the bomb, a thumbnail); N
// picks the N-th such object, frontmost first (two tiles of one letter). `count` fails unless
// exactly N such objects show now, or with a TIMEOUT unless they do within that many seconds.
// `waitgone` waits until none shows. `settle` waits until nothing moves (no slide, no animated
// scroll), so a tap lands where a person's would once the screen is at rest. `waitreplies` waits
// until no request to an address containing PART is in flight (their listeners have run), so a
// script can tell that a reply changed nothing: `waitreplies "api/v1/"` for the game server's,
// which a push poll's address leaves out. `type` gives the text field that has the keyboard
// (tap it first) TEXT as typed; `key` takes the back key and a field's editing keys (backspace,
// delete, left, right, home, end, return, ctrl+a/c/x/v, shift+left/right/home/end). `#` starts
// a comment line. `drop` hands FILE to the app as a file dropped on its window. A failed
// waitfor, count, settle, waitreplies, tap or type, or a drop of a missing file, ends the app
// with exit code 1 and a message naming the line.
//
// `--script -` reads the commands from standard input as they come instead: a program drives the
// game one line at a time. Once a line has run the game writes "script line N: done" to standard
// output (N counts the lines read, comments and blank ones too), or the failure's message before
// it quits; the end of the input quits as `quit` does.
#pragma once

#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "platform/timers.h"

namespace platform {

class Engine;

// Times in a script are 0 to kMaxScriptSeconds seconds; counts, the N of "tap" and the steps
// of "drag" are whole numbers up to kMaxScriptCount (N and steps from 1); coordinates are finite.
// A line with any other number is a bad line.
inline constexpr int kMaxScriptSeconds = 86400;
inline constexpr int kMaxScriptCount = 10000;

struct ScriptCommand {
  int line = 0;
  std::string verb;
  std::string text;  // the quoted text, file name or key name
  bool contains = false;
  bool named = false;  // @"NAME": the object's name, not its text
  std::vector<double> numbers;
};

// Parses a whole script. On a bad line returns false and `error` names the line.
bool parseScript(const std::string& source, std::vector<ScriptCommand>& commands,
                 std::string& error);
// Parses line number `line` of a script: false with `error` on a bad line; `command` stays empty
// for a blank or comment line.
bool parseScriptLine(const std::string& text, int line, std::optional<ScriptCommand>& command,
                     std::string& error);

class ScriptRunner {
 public:
  static constexpr double defaultWaitforSeconds = 5;

  ScriptRunner(Engine& engine, std::vector<ScriptCommand> commands);
  // Commands read from `input` as they arrive; each line's outcome is written to `replies`.
  ScriptRunner(Engine& engine, int input, int replies);
  ~ScriptRunner();
  ScriptRunner(const ScriptRunner&) = delete;
  ScriptRunner& operator=(const ScriptRunner&) = delete;

  // Runs the commands one after another on the engine's timers.
  void start();
  bool finished() const { return finished_; }
  // The failure message ("" while none).
  const std::string& error() const { return error_; }

  // Reading commands as they come: the loop wakes on `inputFd()` (-1 when there is nothing to
  // read) and calls readInput() every turn; it never blocks.
  int inputFd() const { return input_ < 0 || inputEnded_ ? -1 : input_; }
  void readInput();

 private:
  void next();
  void takeLine(const std::string& text);
  void reply(const std::string& line);
  void pollCount(const ScriptCommand& command, TimeMs deadline);
  void pollSettle(const ScriptCommand& command, TimeMs deadline);
  void pollReplies(const ScriptCommand& command, TimeMs deadline);
  void run(const ScriptCommand& command);
  void pollWaitfor(const ScriptCommand& command, TimeMs deadline);
  void fail(const ScriptCommand& command, const std::string& message);

  Engine& engine_;
  std::deque<ScriptCommand> commands_;  // a running command stays put while more lines arrive
  std::size_t pc_ = 0;
  TimerId pending_ = 0;
  TimeMs start_ = 0;  // when the running waitfor began
  bool finished_ = false;
  std::string error_;
  // Read as they come: where from, where the outcomes go, what is read of a line so far.
  int input_ = -1, replies_ = -1;
  bool inputEnded_ = false, awaitingInput_ = false;
  int linesRead_ = 0;
  std::size_t replied_ = 0;  // commands whose outcome has been written
  std::string partial_;
};

}  // namespace platform
