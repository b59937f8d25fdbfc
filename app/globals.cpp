/*
 * Holds the one session record and the helpers that reset it, announce a changed sessions list and
 * print JSON records as indented lines.
 */
#include "globals.h"

#include <cstdio>
#include <utility>

#include "log.h"

Globals globals;

void resetGlobals() {
  Globals fresh;
  // The old state is destroyed only after `globals` is fresh. The swap moves pointers, so
  // `params.headers` still shares the new `authheads`.
  std::swap(globals, fresh);
}

void markSessionsChanged() {
  // Set before the listener runs, so that it already sees the change.
  globals.contentchanged = 1;
  // A copy: the listener may replace itself (the menu leaving as it fetches).
  if (auto listener = globals.sessionsChangedListener) listener();
}

namespace {

// Recurses into objects only; arrays stay on one line as JSON, and strings lose their quotes. With
// indent "### ", {"a":{"b":1}} gives "### a", "### {", "###    b: 1" and "### }".
void formatInto(std::string& out, const nlohmann::json& record, const std::string& indent) {
  for (const auto& [key, value] : record.items()) {
    if (value.is_object()) {
      out += indent + key + "\n" + indent + "{\n";
      formatInto(out, value, indent + "   ");
      out += indent + "}\n";
    } else {
      out += indent + key + ": " + (value.is_string() ? value.get<std::string>() : value.dump()) +
             "\n";
    }
  }
}

}  // namespace

std::string formatTable(const nlohmann::json& record, const std::string& indent) {
  std::string out;
  if (record.is_object()) formatInto(out, record, indent);
  return out;
}

void Globals::printTable(const nlohmann::json& record, const std::string& indent) {
  if (!verboseLog) return;  // a trace of the game's talk with its services
  std::fputs(formatTable(record, indent).c_str(), stdout);
  std::fflush(stdout);
}

std::map<std::string, std::string> standardSounds() {
  return {{"alertSound", "desk_bell.mp3"},
          {"clickSound", "lamp_switch_001.mp3"},
          {"tapSound", "hand_slap_belly.mp3"},
          {"fanfareSound", "bugle_music_chargel.mp3"}};
}
