// Text as a reader sees it: valid UTF-8 from any bytes, the characters a reader counts, their
// upper case, spaces, invisible characters and scripts.
#include <gtest/gtest.h>

#include "platform/text.h"

using platform::characters;
using Chars = std::vector<std::string>;

// Each rejected byte costs one U+FFFD, so the three bytes that encode the surrogate U+D800 give
// three. A NUL is replaced as well, although it is valid UTF-8.
TEST(TextUnicode, AnyBytesBecomeValidUtf8AndValidTextStaysAsItIs) {
  struct Case {
    // The NUL row needs std::string with its explicit length 3, since a C string would end after
    // "a". Literals are split before "b" because a hex escape would otherwise take that letter as
    // one more digit.
    std::string bytes, valid;
  } cases[] = {
      {"Tom Hanks", "Tom Hanks"},
      {"Zo\xc3\xab \xe5\xae\xae", "Zo\xc3\xab \xe5\xae\xae"},
      {"\xff", "\xef\xbf\xbd"},
      {"a\xc3", "a\xef\xbf\xbd"},  // cut inside a character
      {"\xe5\xae"
       "b",
       "\xef\xbf\xbd\xef\xbf\xbd"
       "b"},  // one U+FFFD a byte
      {std::string("a\0b", 3),
       "a\xef\xbf\xbd"
       "b"},
      {"\xed\xa0\x80", "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd"},  // a lone surrogate
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(platform::validUtf8(c.bytes), c.valid) << c.bytes;
}

TEST(TextUnicode, CharactersAreWhatAReaderCountsComposedAlike) {
  struct Case {
    const char* text;
    Chars characters;
  } cases[] = {
      {"Tom", {"T", "o", "m"}},
      {"Zoe\u0308", {"Z", "o", "\u00eb"}},  // composed: the same bytes as a typed "ë"
      {"Zo\u00eb", {"Z", "o", "\u00eb"}},
      {"\u5bae\u5d0e\u99ff", {"\u5bae", "\u5d0e", "\u99ff"}},
      {"\U0001F1EF\U0001F1F5\U0001F1EB\U0001F1F7",
       {"\U0001F1EF\U0001F1F5", "\U0001F1EB\U0001F1F7"}},
      {"\U0001F468\u200d\U0001F469\u200d\U0001F467!",
       {"\U0001F468\u200d\U0001F469\u200d\U0001F467", "!"}},
      {"\U0001F44D\U0001F3FD", {"\U0001F44D\U0001F3FD"}},  // with its skin tone
      {"\u1100\u1161\u11a8", {"\uac01"}},                  // Hangul jamo, composed
      {"a\u200fb", {"a", "\u200f", "b"}},
      {"A\xff", {"A", "\ufffd"}},
      {"", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(characters(c.text), c.characters) << c.text;
}

// The sharp s stays as it is because its full upper case, "SS", would be two characters. Final
// sigma shares its capital with the ordinary one, and characters without case come back unchanged.
TEST(TextUnicode, UpperCaseKeepsACharacterOneCharacter) {
  struct Case {
    const char* character;
    const char* upper;
  } cases[] = {
      {"a", "A"},           {"Z", "Z"},           {"-", "-"},
      {"\u00e9", "\u00c9"}, {"\u00df", "\u00df"}, {"\u0436", "\u0416"},
      {"\u03c2", "\u03a3"}, {"\u5bae", "\u5bae"}, {"\xff", "\ufffd"},
  };
  for (const auto& c : cases) EXPECT_EQ(platform::upperCased(c.character), c.upper) << c.character;
}

TEST(TextUnicode, SpacesInvisiblesAndScripts) {
  for (const char* space : {" ", "\t", "\n", "\u00a0", "\u3000", "\u2003"})
    EXPECT_TRUE(platform::isSpace(space)) << space;
  for (const char* invisible : {"\u200f", "\u200e", "\u200b", "\u00ad", "\x01", "\ufeff"})
    EXPECT_TRUE(platform::isInvisible(invisible)) << invisible;
  // U+FFFD counts as shown, so the mark left by a broken byte is not taken for an invisible
  // character.
  for (const char* shown : {"a", "\u5bae", "\U0001F600", "-", "\ufffd"}) {
    EXPECT_FALSE(platform::isSpace(shown)) << shown;
    EXPECT_FALSE(platform::isInvisible(shown)) << shown;
  }
  // A plain space leaves no ink, yet belongs only to isSpace.
  EXPECT_FALSE(platform::isInvisible(" "));
  EXPECT_FALSE(platform::isSpace(""));
  // Scripts are ISO 15924 codes; Zyyy is Common, for characters that many scripts share, such as
  // digits, punctuation and emoji.
  struct Case {
    const char* character;
    const char* script;
  } scripts[] = {
      {"A", "Latn"},          {"\u00c9", "Latn"},
      {"\u0416", "Cyrl"},     {"\u5bae", "Hani"},
      {"\u304d", "Hira"},     {"\u30ad", "Kana"},
      {"\uac00", "Hang"},     {"\u05d0", "Hebr"},
      {"1", "Zyyy"},          {"-", "Zyyy"},
      {"\U0001F600", "Zyyy"}, {"e\u0301", "Latn"},  // the accent takes the script of its letter
  };
  for (const auto& c : scripts) EXPECT_EQ(platform::scriptOf(c.character), c.script) << c.character;
}
