// A UI script (--script FILE, or lines read as they come). Whatever the parser accepts the runner
// must be able to run: here each accepted number goes through the conversions the runner makes
// (seconds to milliseconds, counts to integers), which the undefined-behaviour sanitizer checks.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "platform/script.h"

namespace {

bool isSeconds(const platform::ScriptCommand& c, std::size_t at) {
  if (c.verb == "press") return at == 2;
  if (c.verb == "count") return at == 1;
  return c.verb == "wait" || c.verb == "waitfor" || c.verb == "waitgone" || c.verb == "settle" ||
         c.verb == "waitreplies";
}

bool isWhole(const platform::ScriptCommand& c, std::size_t at) {
  return c.verb == "tap" || (c.verb == "count" && at == 0) || (c.verb == "drag" && at == 4);
}

void check(const platform::ScriptCommand& command) {
  for (std::size_t at = 0; at < command.numbers.size(); ++at) {
    const double n = command.numbers[at];
    if (!std::isfinite(n)) std::abort();
    volatile int converted = 0;
    if (isSeconds(command, at)) converted = static_cast<int>(n * 1000 + 0.5);
    if (isWhole(command, at)) converted = static_cast<int>(n);
    (void)converted;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string source(reinterpret_cast<const char*>(data), size);
  std::vector<platform::ScriptCommand> commands;
  std::string error;
  if (platform::parseScript(source, commands, error)) {
    for (const auto& command : commands) check(command);
  } else if (error.rfind("script line ", 0) != 0) {
    std::abort();  // a refusal names its line
  }
  // Read as they come, a line at a time: the first line alone.
  std::optional<platform::ScriptCommand> command;
  if (platform::parseScriptLine(source.substr(0, source.find('\n')), 1, command, error) && command)
    check(*command);
  return 0;
}
