// What the text services know of characters comes from GLib's Unicode tables, and where one
// character ends from Pango's implementation of the Unicode text segmentation rules: the same
// libraries that lay the text out, so a character on a tile is one the layout draws as one.
#include <pango/pango.h>

#include <memory>

#include "platform/text.h"

namespace platform {

namespace {

// Lets unique_ptr release memory that GLib allocated, which has to go back through g_free.
struct GFree {
  void operator()(void* p) const { g_free(p); }
};

// Tests the cleaned copy, so a broken byte is judged as U+FFFD. Empty input gives false, which
// makes an empty string neither a space nor invisible.
template <class Test>
bool everyCodePoint(std::string_view character, Test test) {
  const std::string valid = validUtf8(character);
  if (valid.empty()) return false;
  for (const char* p = valid.data(); p < valid.data() + valid.size(); p = g_utf8_next_char(p))
    if (!test(g_utf8_get_char(p))) return false;
  return true;
}

// NFC joins a letter and its accent where one code point exists for both: e followed by U+0301
// becomes é. GLib returns null for invalid UTF-8, and the input then comes back unchanged.
std::string composed(const std::string& valid) {
  std::unique_ptr<gchar, GFree> nfc(
      g_utf8_normalize(valid.data(), static_cast<gssize>(valid.size()), G_NORMALIZE_NFC));
  return nfc ? std::string(nfc.get()) : valid;
}

}  // namespace

std::string validUtf8(std::string_view text) {
  std::string out;
  const char* p = text.data();
  std::size_t left = text.size();
  while (left > 0) {
    const gchar* end = nullptr;
    // On failure, end points at the first byte that does not validate. A zero byte fails too, so
    // the result never contains one and can be passed on as a C string.
    if (g_utf8_validate_len(p, left, &end)) {
      out.append(p, left);
      break;
    }
    const auto good = static_cast<std::size_t>(end - p);
    out.append(p, good);
    out += "\xEF\xBF\xBD";  // U+FFFD for the one byte that starts no character
    // For a, 0xFF, b: good is 1, two bytes are consumed, and the next round validates b alone.
    p += good + 1;
    left -= good + 1;
  }
  return out;
}

std::vector<std::string> characters(std::string_view text) {
  const std::string nfc = composed(validUtf8(text));
  const auto codePoints =
      static_cast<int>(g_utf8_strlen(nfc.data(), static_cast<gssize>(nfc.size())));
  std::vector<std::string> out;
  if (codePoints == 0) return out;
  // There is one entry per position between code points, both ends included, hence one more than
  // the code points.
  std::vector<PangoLogAttr> attrs(static_cast<std::size_t>(codePoints) + 1);
  pango_get_log_attrs(nfc.data(), static_cast<int>(nfc.size()), -1,
                      pango_language_from_string("und"), attrs.data(), codePoints + 1);
  const char* start = nfc.data();
  const char* p = start;
  for (int i = 0; i < codePoints; ++i) {
    // Entry i describes the position before code point i. For x, U+0301, y, entry 1 is no cursor
    // position and entry 2 is, so x and its accent are cut off together there.
    if (i > 0 && attrs[static_cast<std::size_t>(i)].is_cursor_position) {
      out.emplace_back(start, p);
      start = p;
    }
    p = g_utf8_next_char(p);
  }
  // The last character has no boundary after it inside the loop, so it is added here.
  out.emplace_back(start, p);
  return out;
}

std::string upperCased(std::string_view character) {
  const std::string valid = validUtf8(character);
  std::string upper;
  for (const char* p = valid.data(); p < valid.data() + valid.size(); p = g_utf8_next_char(p)) {
    char bytes[6];
    // Maps one code point to one, so ß stays ß. The bytes are not terminated; n gives their
    // length.
    const gint n = g_unichar_to_utf8(g_unichar_toupper(g_utf8_get_char(p)), bytes);
    upper.append(bytes, static_cast<std::size_t>(n));
  }
  return composed(upper);
}

bool isSpace(std::string_view character) {
  return everyCodePoint(character, [](gunichar c) { return g_unichar_isspace(c) != 0; });
}

bool isInvisible(std::string_view character) {
  return everyCodePoint(character, [](gunichar c) {
    const GUnicodeType type = g_unichar_type(c);
    // Tab and newline are control characters as well, but count as spaces and are left to isSpace.
    return !g_unichar_isspace(c) && (type == G_UNICODE_CONTROL || type == G_UNICODE_FORMAT);
  });
}

std::string scriptOf(std::string_view character) {
  const std::string valid = validUtf8(character);
  for (const char* p = valid.data(); p < valid.data() + valid.size(); p = g_utf8_next_char(p)) {
    const GUnicodeScript script = g_unichar_get_script(g_utf8_get_char(p));
    // Digits, punctuation and combining marks are shared between scripts, so the first code point
    // with a script of its own decides.
    if (script == G_UNICODE_SCRIPT_COMMON || script == G_UNICODE_SCRIPT_INHERITED ||
        script == G_UNICODE_SCRIPT_UNKNOWN)
      continue;
    const guint32 code = g_unicode_script_to_iso15924(script);
    // The code packs four letters, first one highest: 0x4C61746E unpacks to "Latn".
    return {static_cast<char>(code >> 24), static_cast<char>(code >> 16),
            static_cast<char>(code >> 8), static_cast<char>(code)};
  }
  return "Zyyy";
}

}  // namespace platform
