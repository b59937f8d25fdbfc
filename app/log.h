// Plain console lines, written at once: the game's only log. A player sees the start line and
// errors; the lines that trace the game's talk with its services (launch arguments, push
// registration, raw replies) are for `--verbose`.
#pragma once

#include <cstdio>
#include <string>

// Set from --verbose before start-up.
inline bool verboseLog = false;

inline void logLine(const std::string& line) {
  std::fputs((line + "\n").c_str(), stdout);
  std::fflush(stdout);
}

// A line for whoever follows the game's inner workings.
inline void traceLine(const std::string& line) {
  if (verboseLog) logLine(line);
}
