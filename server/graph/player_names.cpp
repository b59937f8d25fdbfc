/*
 * Turns a player's typed name into the form kept and its comparison key, and refuses passwords
 * that are easy to guess. Both checks decode UTF-8 to code points first, so lengths count
 * characters and malformed text is refused early. A name is then cleaned, tested and passed to
 * nameKey; a password is lower-cased, cut down to its core and compared with keyboard runs, a word
 * list and the player's own name key. The locale and the word list are made on first use and kept
 * for the life of the process.
 */
#include "player_names.h"

#include <locale.h>
#include <wctype.h>

#include <algorithm>
#include <fstream>
#include <mutex>
#include <unordered_set>
#include <vector>

#include "util.h"

namespace quillora::standin {

namespace {

constexpr size_t kMinName = 2, kMaxName = 24, kMinPassword = 10;
// A name is read no further than this: a megabyte of text is refused without being decoded.
constexpr size_t kMaxNameBytes = kMaxName * 4 + 64;

// Words people choose as passwords, from the dictionary Debian's cracklib ships; the plain word
// list when that is missing.
constexpr const char* kWordLists[] = {"/usr/share/dict/cracklib-small", "/usr/share/dict/words"};

// Unicode's classes and case, from the C library's own tables.
locale_t unicode() {
  static const locale_t locale = newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t{});
  return locale;
}

// The code points of valid UTF-8 without overlong forms or surrogates; nothing when invalid.
std::optional<std::vector<char32_t>> decode(const std::string& text) {
  std::vector<char32_t> out;
  for (size_t i = 0; i < text.size();) {
    const auto lead = static_cast<unsigned char>(text[i]);
    // The top bits of the lead byte give the length. A continuation byte (0x80 to 0xBF) in this
    // place matches none and gives 0, which is refused.
    const int length = lead < 0x80         ? 1
                       : (lead >> 5) == 6  ? 2
                       : (lead >> 4) == 14 ? 3
                       : (lead >> 3) == 30 ? 4
                                           : 0;
    if (length == 0 || i + length > text.size()) return std::nullopt;
    // The mask keeps the payload bits of the lead: 0x1F for two bytes, 0x0F for three, 0x07 for
    // four. For C3 A9 that leaves 3, and the loop makes (3 << 6) | 0x29 = 0xE9.
    char32_t c = length == 1 ? lead : lead & (0x7F >> length);
    for (int k = 1; k < length; ++k) {
      const auto next = static_cast<unsigned char>(text[i + k]);
      if ((next & 0xC0) != 0x80) return std::nullopt;
      c = (c << 6) | (next & 0x3F);
    }
    // The smallest code point that needs each length, indexed by length. C0 80 decodes to 0, below
    // 0x80, so it is refused as overlong.
    static constexpr char32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
    if (c < kLeast[length] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return std::nullopt;
    out.push_back(c);
    i += length;
  }
  return out;
}

std::string encode(const std::vector<char32_t>& text) {
  std::string out;
  for (char32_t c : text) {
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += static_cast<char>(0xE0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (c >> 18));
      out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

bool allowed(char32_t c) {
  if (c == ' ' || c == '-' || c == '_' || c == '.') return true;
  if (c >= '0' && c <= '9') return true;
  // Setting bit 0x20 folds an ASCII capital to its small letter, so one range test covers both
  // cases.
  return c > 0x7F ? iswalpha_l(static_cast<wint_t>(c), unicode()) != 0
                  : (c | 0x20) >= 'a' && (c | 0x20) <= 'z';
}

// Cyrillic and Greek lower-case letters that are drawn like Latin ones.
char32_t latinLookalike(char32_t c) {
  // Holds small letters only, so the caller folds case first: a Cyrillic capital A (0x410) becomes
  // 0x430 and then 'a'.
  static constexpr std::pair<char32_t, char32_t> kAlike[] = {
      {0x430, 'a'}, {0x435, 'e'}, {0x43E, 'o'}, {0x440, 'p'}, {0x441, 'c'},
      {0x443, 'y'}, {0x445, 'x'}, {0x456, 'i'}, {0x458, 'j'}, {0x455, 's'},
      {0x4BB, 'h'}, {0x501, 'd'}, {0x3BF, 'o'}, {0x3B1, 'a'}, {0x3B9, 'i'},
      {0x3BD, 'v'}, {0x3C1, 'p'}, {0x3C5, 'u'}, {0x3BA, 'k'}, {0x3C4, 't'}};
  for (auto [from, to] : kAlike)
    if (c == from) return to;
  return c;
}

const std::unordered_set<std::string>& commonWords() {
  static const std::unordered_set<std::string> words = [] {
    std::unordered_set<std::string> out;
    for (const char* file : kWordLists) {
      std::ifstream in(file);
      for (std::string line; std::getline(in, line);) {
        std::transform(line.begin(), line.end(), line.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        // Shorter words are left out because the core of a long password may be a short word by
        // chance: "cat4829173" is not refused for its "cat".
        if (line.size() >= 4) out.insert(line);
      }
      // The first list that yields words is the only one used.
      if (!out.empty()) break;
    }
    if (out.empty())
      server::logLine("no word list of common passwords found: only the simple rules apply");
    return out;
  }();
  return words;
}

// True when the text lies whole inside a run, read forwards or backwards: "9876543210" is found in
// the digits reversed. Any single letter a to z is found too, so a password whose only letter is
// one of these is refused.
bool isRun(const std::string& text) {
  static const std::string kRuns[] = {"abcdefghijklmnopqrstuvwxyz", "01234567890",
                                      "qwertyuiopasdfghjklzxcvbnm", "azertyuiopqsdfghjklmwxcvbn",
                                      "qwertzuiopasdfghjklyxcvbnm"};
  for (std::string run : kRuns) {
    if (run.find(text) != std::string::npos) return true;
    std::reverse(run.begin(), run.end());
    if (run.find(text) != std::string::npos) return true;
  }
  return false;
}

}  // namespace

NameCheck checkName(const std::string& given) {
  NameCheck check;
  if (given.size() > kMaxNameBytes) {
    check.error = "A name has at most 24 characters";
    return check;
  }
  const auto decoded = decode(given);
  if (!decoded) {
    check.error = "A name has only letters, digits, spaces and - _ .";
    return check;
  }
  std::vector<char32_t> name;
  for (char32_t c : *decoded) {
    // Drops leading spaces and each space after another, so at most one is left at the end for the
    // line below: "  Ann   Lee " becomes "Ann Lee".
    if (c == ' ' && (name.empty() || name.back() == ' ')) continue;
    name.push_back(c);
  }
  if (!name.empty() && name.back() == ' ') name.pop_back();
  // An empty name passes this test and is caught by the minimum length. On any error, name and key
  // stay empty.
  if (!std::all_of(name.begin(), name.end(), allowed)) {
    check.error = "A name has only letters, digits, spaces and - _ .";
  } else if (name.size() < kMinName) {
    check.error = "A name has at least 2 characters";
  } else if (name.size() > kMaxName) {
    check.error = "A name has at most 24 characters";
  } else {
    check.name = encode(name);
    check.key = nameKey(check.name);
  }
  return check;
}

std::string nameKey(const std::string& name) {
  // Invalid UTF-8 gives an empty key, which is why callers pass a checked name.
  auto text = decode(name).value_or(std::vector<char32_t>{});
  for (char32_t& c : text)
    c = latinLookalike(static_cast<char32_t>(towlower_l(static_cast<wint_t>(c), unicode())));
  return encode(text);
}

std::optional<std::string> passwordProblem(const std::string& password, const std::string& name) {
  if (password.size() > kMaxPasswordBytes) return "A password has at most 256 characters";
  const auto decoded = decode(password);
  if (!decoded) return "A password is text: that one has bytes that are not";
  if (std::any_of(decoded->begin(), decoded->end(),
                  [](char32_t c) { return c < 0x20 || c == 0x7F; }))
    return "A password has no control characters";
  if (decoded->size() < kMinPassword) return "A password has at least 10 characters";
  // The word that is left once digits and signs at either end are taken off, as in "Summer2024!".
  std::string lower = password;
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  // Bytes from 0x80 up count as letters, so a multi-byte character at either end of the core is
  // not cut in half.
  const auto isCore = [](unsigned char c) { return std::isalpha(c) || c >= 0x80; };
  const auto first = std::find_if(lower.begin(), lower.end(), isCore);
  // base() points one past the last letter, so "summer2024!" gives "summer". With no letter at
  // all, first is not before last and the whole password serves as the core.
  const auto last = std::find_if(lower.rbegin(), lower.rend(), isCore).base();
  const std::string core = first < last ? std::string(first, last) : lower;
  // Reading lower[0] relies on the length check above, which has already refused an empty
  // password.
  const bool oneSymbol = lower.find_first_not_of(lower[0]) == std::string::npos;
  // The core is compared as well as the whole, so a player named Alice cannot take "alice12345".
  if (oneSymbol || isRun(lower) || isRun(core) || commonWords().contains(lower) ||
      commonWords().contains(core) || core == nameKey(name) || lower == nameKey(name)) {
    return "That password is too common: choose another";
  }
  return std::nullopt;
}

}  // namespace quillora::standin
