// Reading UI scripts: every line is checked before the first command runs.
#include <charconv>
#include <cmath>
#include <cstring>
#include <map>
#include <set>
#include <sstream>

#include "platform/script.h"

namespace platform {
namespace {

struct Shape {
  bool text;          // takes a "TEXT" (or a bare word for key/screenshot/dump)
  int numbers;        // required numbers
  int optional;       // optional numbers after them
  bool quoted;        // the text must be quoted
  const char* kinds;  // what each number is, one letter each: see below
};

// The runner turns times into milliseconds and counts into integers, so each is checked here
// for a value that converts: a NaN, an infinity or 1e300 would be undefined there, and a drag of
// a billion steps would never end.
constexpr char kCoordinate = 'x';  // any finite number of points
constexpr char kSeconds = 's';     // 0 to kMaxScriptSeconds
constexpr char kCount = 'n';       // a whole number, 0 to kMaxScriptCount
constexpr char kOrdinal = 'k';     // a whole number, 1 to kMaxScriptCount (the N-th, steps)

const std::map<std::string, Shape>& shapes() {
  static const std::map<std::string, Shape> table = {
      {"wait", {false, 1, 0, false, "s"}},      {"waitfor", {true, 0, 1, true, "s"}},
      {"waitgone", {true, 0, 1, true, "s"}},    {"tap", {true, 0, 1, true, "k"}},
      {"tapat", {false, 2, 0, false, "xx"}},    {"press", {false, 3, 0, false, "xxs"}},
      {"drag", {false, 4, 1, false, "xxxxk"}},  {"key", {true, 0, 0, false, ""}},
      {"screenshot", {true, 0, 0, false, ""}},  {"dump", {true, 0, 0, false, ""}},
      {"quit", {false, 0, 0, false, ""}},       {"drop", {true, 0, 0, false, ""}},
      {"count", {true, 1, 1, true, "ns"}},      {"settle", {false, 0, 1, false, "s"}},
      {"waitreplies", {true, 0, 1, true, "s"}}, {"type", {true, 0, 0, false, ""}},
  };
  return table;
}

void skipSpaces(const std::string& s, std::size_t& i) {
  while (i < s.size() && (s[i] == ' ' || s[i] == '\t' || s[i] == '\r')) ++i;
}

// A "quoted text" with \" and \\ escapes (~"part of a text", @"an object's name" where a text
// is looked for), or a bare word.
bool readText(const std::string& s, std::size_t& i, ScriptCommand& command, bool mustQuote,
              std::string& problem) {
  if (i < s.size() && (s[i] == '~' || s[i] == '@')) {
    (s[i] == '~' ? command.contains : command.named) = true;
    ++i;
    if (!mustQuote) {
      problem = "~ and @ go only before a text to look for";
      return false;
    }
  }
  if (i < s.size() && s[i] == '"') {
    for (++i; i < s.size() && s[i] != '"'; ++i) {
      if (s[i] == '\\' && i + 1 < s.size()) ++i;
      command.text += s[i];
    }
    if (i >= s.size()) {
      problem = "the text has no closing quote";
      return false;
    }
    ++i;
    return true;
  }
  if (mustQuote) {
    problem = "expected a text in double quotes";
    return false;
  }
  while (i < s.size() && s[i] != ' ' && s[i] != '\t' && s[i] != '\r') command.text += s[i++];
  if (command.text.empty()) problem = "expected a name";
  return !command.text.empty();
}

bool readNumber(const std::string& word, double& value) {
  const auto [end, ec] = std::from_chars(word.data(), word.data() + word.size(), value);
  return ec == std::errc() && end == word.data() + word.size();
}

// Why `value` cannot be a number of this kind, or "" when it can.
std::string numberProblem(double value, char kind, const std::string& word) {
  const bool whole = std::isfinite(value) && value == std::trunc(value);
  switch (kind) {
    case kSeconds:
      if (std::isfinite(value) && value >= 0 && value <= kMaxScriptSeconds) return "";
      return "\"" + word + "\" is not a time from 0 to " + std::to_string(kMaxScriptSeconds) +
             " seconds";
    case kCount:
    case kOrdinal:
      if (whole && value >= (kind == kCount ? 0 : 1) && value <= kMaxScriptCount) return "";
      return "\"" + word + "\" is not a whole number from " + (kind == kCount ? "0" : "1") +
             " to " + std::to_string(kMaxScriptCount);
    default:
      return std::isfinite(value) ? "" : "\"" + word + "\" is not a finite number";
  }
}

bool parseLine(const std::string& s, ScriptCommand& command, std::string& problem) {
  std::size_t i = 0;
  skipSpaces(s, i);
  while (i < s.size() && s[i] != ' ' && s[i] != '\t' && s[i] != '\r') command.verb += s[i++];
  auto shape = shapes().find(command.verb);
  if (shape == shapes().end()) {
    problem = "unknown command \"" + command.verb + "\"";
    return false;
  }
  skipSpaces(s, i);
  if (shape->second.text && !readText(s, i, command, shape->second.quoted, problem)) return false;
  std::istringstream rest(s.substr(i));
  std::string word;
  while (rest >> word) {
    double value = 0;
    if (!readNumber(word, value)) {
      problem = "\"" + word + "\" is not a number";
      return false;
    }
    const std::size_t at = command.numbers.size();
    const char* kinds = shape->second.kinds;
    problem = numberProblem(value, at < std::strlen(kinds) ? kinds[at] : kCoordinate, word);
    if (!problem.empty()) return false;
    command.numbers.push_back(value);
  }
  const int count = static_cast<int>(command.numbers.size());
  if (count < shape->second.numbers || count > shape->second.numbers + shape->second.optional) {
    problem = command.verb + " takes " + std::to_string(shape->second.numbers) +
              (shape->second.optional ? " or " + std::to_string(shape->second.numbers + 1) : "") +
              " numbers";
    return false;
  }
  static const std::set<std::string> kKeys = {
      "back",       "backspace",   "delete",     "left",     "right",  "home",
      "end",        "return",      "ctrl+a",     "ctrl+c",   "ctrl+x", "ctrl+v",
      "shift+left", "shift+right", "shift+home", "shift+end"};
  if (command.verb == "key" && !kKeys.contains(command.text)) {
    problem = "the keys are back and a text field's editing keys (backspace, left, ctrl+v, ...)";
    return false;
  }
  if (command.verb == "waitreplies" && (command.contains || command.named)) {
    problem = "waitreplies takes a part of an address, with neither ~ nor @";
    return false;
  }
  return true;
}

}  // namespace

bool parseScriptLine(const std::string& text, int line, std::optional<ScriptCommand>& command,
                     std::string& error) {
  command.reset();
  std::size_t i = 0;
  skipSpaces(text, i);
  if (i == text.size() || text[i] == '#') return true;
  ScriptCommand parsed;
  parsed.line = line;
  std::string problem;
  if (!parseLine(text, parsed, problem)) {
    error = "script line " + std::to_string(line) + ": " + problem;
    return false;
  }
  command = std::move(parsed);
  return true;
}

bool parseScript(const std::string& source, std::vector<ScriptCommand>& commands,
                 std::string& error) {
  commands.clear();
  std::istringstream lines(source);
  std::string text;
  for (int line = 1; std::getline(lines, text); ++line) {
    std::optional<ScriptCommand> command;
    if (!parseScriptLine(text, line, command, error)) return false;
    if (command) commands.push_back(std::move(*command));
  }
  return true;
}

}  // namespace platform
