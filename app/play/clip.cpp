#include "play/clip.h"

namespace play {

namespace {

// The length of the UTF-8 character that starts at `i`, or 1 for a byte that starts none.
std::size_t charLength(std::string_view text, std::size_t i) {
  const auto lead = static_cast<unsigned char>(text[i]);
  std::size_t length = lead < 0x80         ? 1
                       : lead >> 5 == 0x6  ? 2
                       : lead >> 4 == 0xE  ? 3
                       : lead >> 3 == 0x1E ? 4
                                           : 1;
  if (i + length > text.size()) return 1;
  for (std::size_t k = 1; k < length; ++k)
    if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return 1;
  return length;
}

}  // namespace

std::string clipped(std::string_view text, std::size_t maxChars) {
  if (maxChars == 0) return "";
  if (text.size() <= maxChars) return std::string(text);  // fewer bytes than allowed characters
  std::size_t chars = 0, end = 0, keep = 0;
  while (end < text.size()) {
    if (chars == maxChars - 1) keep = end;
    if (chars == maxChars) return std::string(text.substr(0, keep)) + "\u2026";
    end += charLength(text, end);
    ++chars;
  }
  return std::string(text);
}

}  // namespace play
