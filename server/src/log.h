// The server's log on standard output: one line per event, each with the time (UTC, to the
// millisecond) and the instance's name, so that the lines of several instances can be merged and
// read apart. The request log can be turned off (--quiet); errors and notices are always written.
// Each kind of failure is counted, and a kind that repeats fast is written once a second, with
// the number of those left out.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>

namespace quillora::server {

// The name every line carries (and PostgreSQL's application_name): set once at start.
void setInstanceName(const std::string& name);
std::string instanceName();

// One line, written in a single call so that lines of parallel requests never mix. Whatever a
// request put in it (a path with "%0A", a terminal's escape codes) is escaped first, so no line
// can be forged and no terminal driven.
void logLine(const std::string& line);

// `text` with every control character (C0, DEL and the C1 codes in their UTF-8 form) and the
// backslash itself written as \xNN: one line, read back the same by eye or by a tool.
std::string escapeForLog(std::string_view text);

// The request log.
void setLogEnabled(bool on);
bool logEnabled();

// A failure of a kind ("database-unreachable", "push-queue-full", "server-error", ...): counted,
// and written as "error KIND: message".
void logFailure(const std::string& kind, const std::string& message);
std::map<std::string, int64_t> failureCounts();

}  // namespace quillora::server
