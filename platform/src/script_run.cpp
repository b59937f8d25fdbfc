// Running UI scripts on the engine's timers, so they work on real and on virtual time alike.
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <utility>

#include "platform/display.h"
#include "platform/engine.h"
#include "platform/script.h"
#include "platform/testing.h"
#include "platform/ui_tree.h"

namespace platform {
namespace {

// The verb of a line read as it came that could not be parsed; its text is the message.
constexpr const char* kBadLine = "!";

// Rounds to the nearest millisecond: 0.0006 s becomes 1, not 0. Adding a half suits only values
// from zero up, which the parser ensures for times.
int toMs(double seconds) {
  return static_cast<int>(seconds * 1000 + 0.5);
}

// Writes the text with the mark it had in the script, so a message shows ~"part" or @"name".
std::string quoted(const ScriptCommand& command) {
  return (command.contains ? "~\"" : command.named ? "@\"" : "\"") + command.text + "\"";
}

// The `nth` object a command looks for: by its name or by its text.
DisplayObject* target(Engine& engine, const ScriptCommand& command, int nth = 1) {
  UiDriver ui(engine);
  return command.named ? ui.findNamed(command.text, nth)
                       : ui.find(command.text, command.contains, nth);
}

std::size_t shownCount(Engine& engine, const ScriptCommand& command) {
  return command.named ? findAllByName(engine.stage(), command.text).size()
                       : findAllByText(engine.stage(), command.text, command.contains).size();
}

}  // namespace

ScriptRunner::ScriptRunner(Engine& engine, std::vector<ScriptCommand> commands)
    : engine_(engine), commands_(commands.begin(), commands.end()) {}

// Here commands arrive line by line from a descriptor; a non-negative input_ is what tells this
// mode apart in the other methods.
ScriptRunner::ScriptRunner(Engine& engine, int input, int replies)
    : engine_(engine), input_(input), replies_(replies) {}

ScriptRunner::~ScriptRunner() {
  // The pending callback captures this runner.
  engine_.timers().cancel(pending_);
}

void ScriptRunner::start() {
  // Even the first command runs from a timer, not inside start().
  pending_ = engine_.timers().after(0, [this] { next(); });
}

// Called when the command before has run (or, read as they come, when a line arrives).
void ScriptRunner::next() {
  if (finished_) return;
  awaitingInput_ = false;
  // Every command before pc_ has run by now.
  for (; input_ >= 0 && replied_ < pc_; ++replied_)
    reply("script line " + std::to_string(commands_[replied_].line) + ": done");
  // Out of commands: while the input is open the runner idles with awaitingInput_ set, and
  // readInput() wakes it. Otherwise the script is over.
  if (pc_ >= commands_.size()) {
    if (input_ >= 0 && !inputEnded_) {
      awaitingInput_ = true;
      return;
    }
    finished_ = true;
    if (input_ >= 0) engine_.quit(0);  // the driver has gone: so does the game
    return;
  }
  // pc_ moves on before the command runs, so its "done" goes out only when next() is called again.
  run(commands_[pc_++]);
}

// Takes whatever has arrived without blocking: a poll with no timeout comes before each read.
// Commands are only queued here, not run, until the loop is over.
void ScriptRunner::readInput() {
  if (inputFd() < 0 || finished_) return;
  for (;;) {
    pollfd ready{input_, POLLIN, 0};
    if (::poll(&ready, 1, 0) <= 0) break;
    char buffer[4096];
    const ssize_t got = ::read(input_, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      inputEnded_ = true;
      // The last line counts even without a newline at its end.
      if (!partial_.empty()) takeLine(std::exchange(partial_, {}));
      break;
    }
    partial_.append(buffer, static_cast<std::size_t>(got));
    // One read may hold several lines or a piece of one: "wait 1\nqu" queues the first and leaves
    // "qu" in partial_ for the next read.
    for (auto end = partial_.find('\n'); end != std::string::npos; end = partial_.find('\n')) {
      takeLine(partial_.substr(0, end));
      partial_.erase(0, end + 1);
    }
    if (finished_) return;
  }
  // Only an idle runner is woken. While a command is in progress, its own timer reaches the new
  // lines, and calling next() here would report it done too early.
  if (awaitingInput_ && (pc_ < commands_.size() || inputEnded_)) next();
}

// A blank or comment line becomes a command that does nothing, and a bad line one that fails
// with what is wrong with it, so that every line read has its outcome in the order lines came.
void ScriptRunner::takeLine(const std::string& text) {
  std::optional<ScriptCommand> command;
  std::string error;
  // Blank and comment lines are counted too, so the numbers match the lines the driver sent.
  const bool good = parseScriptLine(text, ++linesRead_, command, error);
  if (!command) {
    command.emplace();
    command->line = linesRead_;
    if (!good) {
      command->verb = kBadLine;
      command->text = error;
    }
  }
  commands_.push_back(std::move(*command));
}

void ScriptRunner::reply(const std::string& line) {
  const std::string text = line + "\n";
  for (std::size_t done = 0; done < text.size();) {
    // A write may take only part of the text, so the loop goes on from what was written.
    const ssize_t wrote = ::write(replies_, text.data() + done, text.size() - done);
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote <= 0) return;  // nobody is reading: the game goes on all the same
    done += static_cast<std::size_t>(wrote);
  }
}

// Ends the whole run with exit code 1; callers must not schedule another step after it. A bad
// line's message already has its "script line N: " from parseScriptLine(), so it gets no second
// one.
void ScriptRunner::fail(const ScriptCommand& command, const std::string& message) {
  error_ = command.verb == kBadLine
               ? message
               : "script line " + std::to_string(command.line) + ": " + message;
  if (input_ >= 0)
    reply(error_);
  else
    std::fprintf(stderr, "%s\n", error_.c_str());
  finished_ = true;
  engine_.quit(1);
}

// waitfor: until it shows; waitgone: until it no longer does (an overlay sliding away).
void ScriptRunner::pollWaitfor(const ScriptCommand& command, TimeMs deadline) {
  const bool gone = command.verb == "waitgone";
  // True when the wait is over: for waitfor (gone is false) when the object is found, for waitgone
  // when it is not. It is tested before the deadline, so a wait of 0 s still succeeds if the state
  // is already right.
  if ((target(engine_, command) != nullptr) != gone) {
    pending_ = engine_.timers().after(0, [this] { next(); });
  } else if (engine_.timers().nowMs() >= deadline) {
    // Four characters of the seconds are enough: 10000 ms reads "10.0" and 2500 ms "2.50".
    fail(command, command.verb + " " + quoted(command) +
                      (gone ? ": still shown after " : ": not shown within ") +
                      std::to_string((deadline - start_) / 1000.0).substr(0, 4) + " s");
  } else {
    // The callback keeps a reference to the command, so it must stay at its place in commands_
    // while readInput() appends more.
    pending_ = engine_.timers().after(
        Engine::frameMs, [this, &command, deadline] { pollWaitfor(command, deadline); });
  }
}

// Needs exactly the wanted number: more matches than asked for keep it waiting, or fail it, just
// as fewer do.
void ScriptRunner::pollCount(const ScriptCommand& command, TimeMs deadline) {
  const auto want = static_cast<std::size_t>(command.numbers[0]);
  const auto shown = shownCount(engine_, command);
  if (shown == want) {
    pending_ = engine_.timers().after(0, [this] { next(); });
  } else if (engine_.timers().nowMs() >= deadline) {
    fail(command, "count " + quoted(command) + ": " + std::to_string(shown) + " show, not " +
                      std::to_string(want));
  } else {
    pending_ = engine_.timers().after(Engine::frameMs,
                                      [this, &command, deadline] { pollCount(command, deadline); });
  }
}

// Settled means the animator has nothing active; running timers do not count.
void ScriptRunner::pollSettle(const ScriptCommand& command, TimeMs deadline) {
  if (!engine_.animator().active()) {
    pending_ = engine_.timers().after(0, [this] { next(); });
  } else if (engine_.timers().nowMs() >= deadline) {
    fail(command, "settle: still moving after " +
                      std::to_string((deadline - start_) / 1000.0).substr(0, 4) + " s");
  } else {
    pending_ = engine_.timers().after(
        Engine::frameMs, [this, &command, deadline] { pollSettle(command, deadline); });
  }
}

// Until no request to an address holding the text is in flight: the replies have come (or the
// requests failed) and their listeners have run, so what they change, or leave alone, shows.
void ScriptRunner::pollReplies(const ScriptCommand& command, TimeMs deadline) {
  const std::size_t waiting = engine_.network().pendingTo(command.text);
  if (waiting == 0) {
    pending_ = engine_.timers().after(0, [this] { next(); });
  } else if (engine_.timers().nowMs() >= deadline) {
    fail(command, "waitreplies " + quoted(command) + ": " + std::to_string(waiting) +
                      " still without a reply after " +
                      std::to_string((deadline - start_) / 1000.0).substr(0, 4) + " s");
  } else {
    pending_ = engine_.timers().after(
        Engine::frameMs, [this, &command, deadline] { pollReplies(command, deadline); });
  }
}

void ScriptRunner::run(const ScriptCommand& command) {
  UiDriver ui(engine_);
  Timers& timers = engine_.timers();
  auto then = [this](int ms) { pending_ = engine_.timers().after(ms, [this] { next(); }); };
  const auto& n = command.numbers;
  if (command.verb.empty()) {  // a comment or blank line read as it came
    then(0);
  } else if (command.verb == kBadLine) {
    fail(command, command.text);
  } else if (command.verb == "wait") {
    then(toMs(n[0]));
  } else if (command.verb == "waitfor" || command.verb == "waitgone") {
    start_ = timers.nowMs();
    pollWaitfor(command, start_ + toMs(n.empty() ? defaultWaitforSeconds : n[0]));
  } else if (command.verb == "settle") {
    start_ = timers.nowMs();
    pollSettle(command, start_ + toMs(n.empty() ? defaultWaitforSeconds : n[0]));
  } else if (command.verb == "waitreplies") {
    start_ = timers.nowMs();
    pollReplies(command, start_ + toMs(n.empty() ? defaultWaitforSeconds : n[0]));
  } else if (command.verb == "tap") {
    const int nth = n.empty() ? 1 : static_cast<int>(n[0]);
    DisplayObject* object = target(engine_, command, nth);
    if (!object) {
      fail(command,
           "tap " + quoted(command) + (nth == 1 ? "" : " " + std::to_string(nth)) +
               (command.named ? ": nothing of that name shows" : ": no such text or label shows"));
      return;
    }
    const Point c = object->contentBounds().center();
    ui.tapAt(c.x, c.y);
    then(0);
  } else if (command.verb == "count") {
    start_ = timers.nowMs();
    pollCount(command, start_ + (n.size() > 1 ? toMs(n[1]) : 0));
  } else if (command.verb == "tapat") {
    ui.tapAt(n[0], n[1]);
    then(0);
  } else if (command.verb == "press") {
    ui.touchAt(TouchPhase::Began, n[0], n[1]);
    const double x = n[0], y = n[1];
    pending_ = timers.after(toMs(n[2]), [this, x, y] {
      UiDriver(engine_).touchAt(TouchPhase::Ended, x, y);
      next();
    });
  } else if (command.verb == "drag") {
    ui.drag(n[0], n[1], n[2], n[3], n.size() > 4 ? static_cast<int>(n[4]) : 10);
    then(0);
  } else if (command.verb == "key") {
    ui.key(command.text);
    then(0);
  } else if (command.verb == "type") {
    if (!ui.type(command.text)) return fail(command, "no text field has the keyboard");
    then(0);
  } else if (command.verb == "screenshot") {
    if (!engine_.screenshot(command.text)) {
      std::fprintf(stderr, "script line %d: cannot write %s\n", command.line, command.text.c_str());
    }
    then(0);
  } else if (command.verb == "dump") {
    if (!engine_.dumpUi(command.text)) {
      std::fprintf(stderr, "script line %d: cannot write %s\n", command.line, command.text.c_str());
    }
    then(0);
  } else if (command.verb == "drop") {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(command.text, ec)) {
      fail(command, "drop " + command.text + ": no such file");
      return;
    }
    engine_.dropFile(std::filesystem::absolute(command.text, ec));
    then(0);
  } else if (command.verb == "quit") {
    finished_ = true;
    engine_.quit(0);
  }
}

}  // namespace platform
