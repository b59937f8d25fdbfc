// Running UI scripts on the engine's timers, so they work on real and on virtual time alike.
#include <cstdio>
#include <vector>

#include "platform/display.h"
#include "platform/engine.h"
#include "platform/script.h"
#include "platform/testing.h"
#include "platform/ui_tree.h"

namespace platform {
namespace {

int toMs(double seconds) {
  return static_cast<int>(seconds * 1000 + 0.5);
}

std::string quoted(const ScriptCommand& command) {
  return (command.contains ? "~\"" : command.byName ? "@\"" : "\"") + command.text + "\"";
}

// What the command's text or name picks out on the screen now, frontmost first.
std::vector<DisplayObject*> matches(Engine& engine, const ScriptCommand& command) {
  return command.byName ? findAllByName(engine.stage(), command.text)
                        : findAllByText(engine.stage(), command.text, command.contains);
}

}  // namespace

ScriptRunner::ScriptRunner(Engine& engine, std::vector<ScriptCommand> commands)
    : engine_(engine), commands_(std::move(commands)) {}

ScriptRunner::~ScriptRunner() {
  engine_.timers().cancel(pending_);
}

void ScriptRunner::start() {
  pending_ = engine_.timers().after(0, [this] { next(); });
}

void ScriptRunner::next() {
  if (finished_) return;
  if (pc_ >= commands_.size()) {
    finished_ = true;
    return;
  }
  run(commands_[pc_++]);
}

void ScriptRunner::fail(const ScriptCommand& command, const std::string& message) {
  error_ = "script line " + std::to_string(command.line) + ": " + message;
  std::fprintf(stderr, "%s\n", error_.c_str());
  finished_ = true;
  engine_.quit(1);
}

// waitfor until the text shows, waitgone until it no longer does.
void ScriptRunner::pollWaitfor(const ScriptCommand& command, TimeMs deadline) {
  const bool gone = command.verb == "waitgone";
  if (matches(engine_, command).empty() == gone) {
    pending_ = engine_.timers().after(0, [this] { next(); });
  } else if (engine_.timers().nowMs() >= deadline) {
    fail(command, command.verb + " " + quoted(command) +
                      (gone ? ": still shown after " : ": not shown within ") +
                      std::to_string((deadline - start_) / 1000.0).substr(0, 4) + " s");
  } else {
    pending_ = engine_.timers().after(
        Engine::frameMs, [this, &command, deadline] { pollWaitfor(command, deadline); });
  }
}

void ScriptRunner::run(const ScriptCommand& command) {
  UiDriver ui(engine_);
  Timers& timers = engine_.timers();
  auto then = [this](int ms) { pending_ = engine_.timers().after(ms, [this] { next(); }); };
  const auto& n = command.numbers;
  if (command.verb == "wait") {
    then(toMs(n[0]));
  } else if (command.verb == "waitfor" || command.verb == "waitgone") {
    start_ = timers.nowMs();
    pollWaitfor(command, start_ + toMs(n.empty() ? defaultWaitforSeconds : n[0]));
  } else if (command.verb == "tap") {
    const int nth = n.empty() ? 1 : static_cast<int>(n[0]);
    const auto found = matches(engine_, command);
    if (nth < 1 || static_cast<std::size_t>(nth) > found.size()) {
      fail(command,
           "tap " + quoted(command) + (nth == 1 ? "" : " " + std::to_string(nth)) +
               (command.byName ? ": nothing of that name shows" : ": no such text or label shows"));
      return;
    }
    const Point centre = found[static_cast<std::size_t>(nth - 1)]->contentBounds().center();
    ui.tapAt(centre.x, centre.y);
    then(0);
  } else if (command.verb == "count") {
    const auto want = static_cast<std::size_t>(n[0]);
    const auto shown = matches(engine_, command).size();
    if (shown != want) {
      fail(command, "count " + quoted(command) + ": " + std::to_string(shown) + " show, not " +
                        std::to_string(want));
      return;
    }
    then(0);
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
