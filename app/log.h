// Plain console lines, written at once: the game's only log.
#pragma once

#include <cstdio>
#include <string>

inline void logLine(const std::string& line) {
  std::fputs((line + "\n").c_str(), stdout);
  std::fflush(stdout);
}
