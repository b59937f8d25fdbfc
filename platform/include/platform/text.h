// Text as a reader sees it, whatever bytes it came as: valid UTF-8, the characters a reader
// counts (grapheme clusters: an "ë" written as "e" and a combining diaeresis is one character,
// and so is a flag or a family emoji), and what a word game needs to know of each of them.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace platform {

// `text` with every byte that is not part of a UTF-8 character (a NUL byte included) replaced
// by U+FFFD. Valid text comes back as it is.
std::string validUtf8(std::string_view text);

// The characters of `text` in reading order, each in its composed form (NFC), so that the same
// letter is the same bytes however it was typed. Invalid bytes read as U+FFFD, one each.
std::vector<std::string> characters(std::string_view text);

// The character upper-cased one code point at a time, by the simple mappings that keep a
// character one character ("é" to "É", "ß" stays "ß"), and composed again.
std::string upperCased(std::string_view character);

// White space, which parts words ("\t", a no-break space, an ideographic space).
bool isSpace(std::string_view character);
// A character that shows nothing and is no space: a right-to-left mark, a zero-width space, a
// control character.
bool isInvisible(std::string_view character);

// The ISO 15924 code of the script the character is written in ("Latn", "Cyrl", "Hani",
// "Hira"), or "Zyyy" when it belongs to none (digits, punctuation, symbols, emoji).
std::string scriptOf(std::string_view character);

}  // namespace platform
