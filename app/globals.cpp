#include "globals.h"

#include <cstdio>
#include <utility>

Globals globals;

void resetGlobals() {
  Globals fresh;
  std::swap(globals, fresh);
}

using platform::Color;

namespace {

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

Color rgb255(int r, int g, int b) {
  return Color::rgb(r / 255.0, g / 255.0, b / 255.0);
}

}  // namespace

std::string formatTable(const nlohmann::json& record, const std::string& indent) {
  std::string out;
  if (record.is_object()) formatInto(out, record, indent);
  return out;
}

void Globals::printTable(const nlohmann::json& record, const std::string& indent) {
  std::fputs(formatTable(record, indent).c_str(), stdout);
  std::fflush(stdout);
}

std::vector<platform::Color> basicColors() {
  return {Color::rgb(1, 0, 0), Color::rgb(0, 0, 1), Color::rgb(0, 1, 0),
          Color::rgb(1, 1, 0), Color::rgb(1, 1, 1), Color::rgb(0, 0, 0)};
}

void installExtraColors(std::vector<platform::Color>& colors) {
  // Colour 16 is orange: the full green once given here made it a second yellow.
  const Color extra[] = {rgb255(102, 51, 0),    rgb255(255, 130, 171), rgb255(255, 20, 147),
                         rgb255(128, 0, 128),   rgb255(147, 112, 219), rgb255(0, 0, 128),
                         rgb255(170, 170, 170), rgb255(0, 191, 255),   rgb255(139, 165, 20),
                         rgb255(255, 165, 0),   rgb255(238, 64, 0),    rgb255(205, 201, 201)};
  if (colors.size() < 6) {
    auto basic = basicColors();
    colors.insert(colors.end(), basic.begin() + static_cast<long>(colors.size()), basic.end());
  }
  colors.resize(6);
  colors.insert(colors.end(), std::begin(extra), std::end(extra));
}

std::vector<Brush> standardBrushes() {
  return {{"small", 5}, {"medium", 10}, {"large", 15}, {"xl", 25}};
}

std::map<std::string, std::string> standardSounds() {
  return {{"alertSound", "desk_bell.mp3"},
          {"clickSound", "lamp_switch_001.mp3"},
          {"tapSound", "hand_slap_belly.mp3"},
          {"fanfareSound", "bugle_music_chargel.mp3"}};
}
