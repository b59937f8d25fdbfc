/*
 * Builds the log's lines, writes them to standard output and counts failures by kind. logFailure
 * decides under kindsMutex whether a failure is written now, then hands the text to logLine, which
 * adds time and instance name and escapes both name and text. logLine does not look at the
 * requestLog switch: a caller that writes request lines has to ask logEnabled itself.
 */
#include "log.h"

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <mutex>
#include <utility>

namespace quillora::server {

namespace {
std::atomic<bool> requestLog{true};
std::mutex nameMutex;
std::string name = "quillora";

// `count` is the total and never goes down; `unwritten` holds the failures since the last written
// line. `written` is on the steady clock, so setting the system's time neither silences a kind nor
// lets it flood.
struct Kind {
  int64_t count = 0;
  int64_t unwritten = 0;
  std::chrono::steady_clock::time_point written{};
};
std::mutex kindsMutex;
std::map<std::string, Kind> kinds;

std::string now() {
  const auto time = std::chrono::system_clock::now();
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(time.time_since_epoch());
  const std::time_t seconds = static_cast<std::time_t>(ms.count() / 1000);
  std::tm utc{};
  gmtime_r(&seconds, &utc);
  char text[40];
  const size_t n = std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &utc);
  // Starts at n, over strftime's terminator. 1700000000123 ms gives the seconds 1700000000 above
  // and ".123Z" here.
  std::snprintf(text + n, sizeof text - n, ".%03dZ", static_cast<int>(ms.count() % 1000));
  return text;
}
}  // namespace

void setInstanceName(const std::string& instance) {
  std::lock_guard lock(nameMutex);
  name = instance;
}

std::string instanceName() {
  std::lock_guard lock(nameMutex);
  return name;
}

// A newline (0x0A) becomes \x0A. A backslash becomes \x5C, so a text that already held the four
// characters \x0A stays distinct from a real newline.
std::string escapeForLog(std::string_view text) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  auto escape = [&out](unsigned char c) {
    out += "\\x";
    out += kDigits[c >> 4];
    out += kDigits[c & 15];
  };
  for (size_t i = 0; i < text.size(); ++i) {
    // Unsigned, because where char is signed the bytes of UTF-8 text would be negative, pass for
    // control characters and index kDigits out of range.
    const auto c = static_cast<unsigned char>(text[i]);
    // U+0080 to U+009F: a terminal may take U+009B as the start of an escape sequence.
    const bool c1 = c == 0xC2 && i + 1 < text.size() &&
                    static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
                    static_cast<unsigned char>(text[i + 1]) <= 0x9F;
    if (c1) {
      escape(c);
      // The ++i takes the second byte along, so C2 9B comes out as \xC2\x9B and is not looked at
      // again.
      escape(static_cast<unsigned char>(text[++i]));
    } else if (c < 0x20 || c == 0x7F || c == '\\') {
      escape(c);
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

void logLine(const std::string& line) {
  std::string out = now() + " " + escapeForLog(instanceName()) + " " + escapeForLog(line) + "\n";
  // A single write keeps lines whole; a short write of a log line is not worth a retry loop.
  [[maybe_unused]] auto written = ::write(STDOUT_FILENO, out.data(), out.size());
}

void setLogEnabled(bool on) {
  requestLog = on;
}

bool logEnabled() {
  return requestLog;
}

void logFailure(const std::string& kind, const std::string& message) {
  int64_t leftOut = 0;
  {
    std::lock_guard lock(kindsMutex);
    auto& k = kinds[kind];
    ++k.count;
    const auto at = std::chrono::steady_clock::now();
    // The first failure of a kind is let through by its count, as `written` then still holds the
    // clock's zero, which may be less than a second back.
    if (k.count > 1 && at - k.written < std::chrono::seconds(1)) {
      ++k.unwritten;
      return;
    }
    k.written = at;
    // Six failures, five within 0.3 s and one at 1.2 s: the first is written, four are held back,
    // and the last line says "and 4 more". Writing happens after the lock is released, so slow
    // output does not block other threads here.
    leftOut = std::exchange(k.unwritten, 0);
  }
  logLine("error " + kind + ": " + message +
          (leftOut ? " (and " + std::to_string(leftOut) + " more in the last second)" : ""));
}

std::map<std::string, int64_t> failureCounts() {
  std::lock_guard lock(kindsMutex);
  std::map<std::string, int64_t> out;
  for (const auto& [kind, k] : kinds) out[kind] = k.count;
  return out;
}

}  // namespace quillora::server
