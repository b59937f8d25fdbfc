// The guess puzzle's rules: the target, the slot rows, the tile pool and its shuffle, and what
// tiles and bombs do to the answer, for names in any script.
#include "play/guess_board.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/text.h"
#include "play/alphabets.h"

namespace {

using play::Characters;
using play::GuessBoard;
using Result = GuessBoard::Result;

Characters chars(const std::string& text) {
  return platform::characters(text);
}
std::string joined(const Characters& characters) {
  std::string out;
  for (const auto& c : characters) out += c;
  return out;
}

// The slots drawn as text rows: each place shows its character, an empty place "_".
std::vector<std::string> rows(const std::string& name, int perRow = play::kSlotsPerRow) {
  const Characters target = play::targetOf(name);
  const auto places = play::slotPlaces(name, perRow);
  EXPECT_EQ(places.size(), target.size()) << name;
  std::vector<Characters> grid;
  for (std::size_t i = 0; i < places.size() && i < target.size(); ++i) {
    const auto row = static_cast<std::size_t>(places[i].row);
    const auto column = static_cast<std::size_t>(places[i].column);
    if (grid.size() <= row) grid.resize(row + 1);
    if (grid[row].size() <= column) grid[row].resize(column + 1, "_");
    grid[row][column] = target[i];
  }
  std::vector<std::string> out;
  for (const auto& row : grid) out.push_back(joined(row));
  return out;
}

TEST(GuessBoard, TargetUpperCasesLettersAndDropsWhiteSpaceOnly) {
  struct Case {
    const char* name;
    const char* target;
  } cases[] = {
      {"Tom Hanks", "TOMHANKS"},
      {"Obi-Wan Kenobi", "OBI-WANKENOBI"},
      {"Conan O'Brien", "CONANO'BRIEN"},
      {"Mr. T", "MR.T"},
      {" a\tb\nc ", "ABC"},
      {"R2d2", "R2D2"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(joined(play::targetOf(c.name)), c.target) << c.name;
}

// Characters as a reader counts them, whatever the script: upper-cased where the script has
// cases, composed alike however they were typed, and the invisible ones left out.
TEST(GuessBoard, TargetIsMadeOfCharactersInAnyScript) {
  struct Case {
    const char* name;
    Characters target;
  } cases[] = {
      {"Zo\u00eb Salda\u00f1a", {"Z", "O", "\u00cb", "S", "A", "L", "D", "A", "\u00d1", "A"}},
      // "e" and a combining diaeresis is the one "Ë" a tile shows
      {"Zoe\u0308", {"Z", "O", "\u00cb"}},
      {"\u5bae\u5d0e\u99ff", {"\u5bae", "\u5d0e", "\u99ff"}},
      {"\u0416\u0435\u043d\u044f", {"\u0416", "\u0415", "\u041d", "\u042f"}},
      {"Stra\u00dfe", {"S", "T", "R", "A", "\u00df", "E"}},  // no capital in one character
      // A right-to-left mark and a zero-width space show nothing: no slot, no tile.
      {"\u200fAb\u200bc", {"A", "B", "C"}},
      // White space of any script parts words and takes no slot.
      {"Ab\u00a0Cd\u3000E", {"A", "B", "C", "D", "E"}},
      // A flag and a family are one character each.
      {"\U0001F1EF\U0001F1F5 \U0001F468\u200d\U0001F469\u200d\U0001F467",
       {"\U0001F1EF\U0001F1F5", "\U0001F468\u200d\U0001F469\u200d\U0001F467"}},
      // Bytes that are no UTF-8 at all are one character each, never part of another.
      {"A\xff\xc3", {"A", "\ufffd", "\ufffd"}},
  };
  for (const auto& c : cases) EXPECT_EQ(play::targetOf(c.name), c.target) << c.name;
  EXPECT_EQ(play::wordsOf("Zo\u00eb Salda\u00f1a").size(), 2u);
}

TEST(GuessBoard, SlotsFillRowsOfEightWithOneEmptyPlaceBetweenWords) {
  struct Case {
    const char* name;
    std::vector<std::string> rows;
  } cases[] = {
      {"Abcd Efgh", {"ABCD", "EFGH"}},  // 3 places left after the gap: too few for 4
      {"Abc D", {"ABC_D"}},
      {"Schwarzeng", {"SCHWARZE", "NG"}},  // a long word runs on into the next row
      {"Samuel L Jackson", {"SAMUEL_L", "JACKSON"}},
      {"Sarah Michelle Gellar", {"SARAH", "MICHELLE", "GELLAR"}},  // no gap after a full row
      {"Spider-Man", {"SPIDER-M", "AN"}},
      {"Mr. T", {"MR._T"}},
      {"Al   Pacino", {"AL", "PACINO"}},
      {"  Cher ", {"CHER"}},
      {"", {}},
      {"Zo\u00eb Salda\u00f1a", {"ZO\u00cb", "SALDA\u00d1A"}},  // a character a slot, not a byte
      {"\u5bae\u5d0e\u99ff", {"\u5bae\u5d0e\u99ff"}},
  };
  for (const auto& c : cases) EXPECT_EQ(rows(c.name), c.rows) << c.name;
  EXPECT_EQ(rows("Samuel L Jackson", 12), (std::vector<std::string>{"SAMUEL_L", "JACKSON"}));
  EXPECT_EQ(rows("Samuel L Jackson", 16), (std::vector<std::string>{"SAMUEL_L_JACKSON"}));
}

// The board keeps rows of 8 slots of 28 points, 35 apart, while they fit; longer names get
// more and smaller slots to a row; a name no slots can hold gets none.
TEST(GuessBoard, SlotsShrinkToFitTheBoardAndGiveUpOnNamesNoBoardHolds) {
  constexpr double kWidth = 304, kHeight = 102;
  const auto plain = play::fitSlots("Arnold Schwarzenegger", kWidth, kHeight);
  ASSERT_TRUE(plain);
  EXPECT_EQ(plain->perRow, 8);
  EXPECT_EQ(plain->pitch, 35);
  EXPECT_EQ(plain->slotSize(), 28);
  EXPECT_EQ(plain->places, play::slotPlaces("Arnold Schwarzenegger"));

  for (const std::string name : {"Maximilian Alexander Bartholomew Fitzgerald Montgomery-Smythe",
                                 "A B C D E F G H I J K L M N O P Q R S T U V W X Y Z A B C D E",
                                 "\u5bae\u5d0e\u99ff\u5bae\u5d0e\u99ff\u5bae\u5d0e\u99ff"
                                 "\u5bae\u5d0e\u99ff\u5bae\u5d0e\u99ff\u5bae\u5d0e\u99ff"
                                 "\u5bae\u5d0e\u99ff\u5bae\u5d0e\u99ff\u5bae"}) {
    SCOPED_TRACE(name);
    const auto grid = play::fitSlots(name, kWidth, kHeight);
    ASSERT_TRUE(grid);
    EXPECT_GT(grid->perRow, 8);
    EXPECT_GE(grid->pitch, play::kMinSlotPitch);
    EXPECT_EQ(grid->places.size(), play::targetOf(name).size());
    const int rows = grid->places.back().row + 1;
    EXPECT_LE((rows - 1) * grid->pitch + grid->slotSize(), kHeight);
    EXPECT_LE((grid->perRow - 1) * grid->pitch + grid->slotSize(), kWidth);
  }
  EXPECT_FALSE(play::fitSlots(std::string(10'000, 'x'), kWidth, kHeight));
}

TEST(GuessBoard, PoolHoldsTheDistinctCharactersThenRandomLettersUpToThirteen) {
  platform::Random random;
  random.seed(3);
  const Characters pool = play::tilePool(chars("ANNA"), random);
  ASSERT_EQ(pool.size(), 13u);
  EXPECT_EQ(pool[0], "A");
  EXPECT_EQ(pool[1], "N");
  for (std::size_t i = 2; i < pool.size(); ++i) {
    ASSERT_EQ(pool[i].size(), 1u);
    EXPECT_TRUE(pool[i][0] >= 'A' && pool[i][0] <= 'Z') << pool[i];
  }

  EXPECT_EQ(joined(play::tilePool(chars("O'NEAL-J"), random)).substr(0, 8), "O'NEAL-J");
  // Thirteen or more distinct characters: no filler, and the pool may be longer than the board.
  EXPECT_EQ(joined(play::tilePool(chars("ABCDEFGHIJKLM"), random)), "ABCDEFGHIJKLM");
  EXPECT_EQ(joined(play::tilePool(chars("ABCDEFGHIJKLMNOA"), random)), "ABCDEFGHIJKLMNO");
}

// Fillers look like letters the name could have: drawn from its own script.
TEST(GuessBoard, FillersAreLettersOfTheNamesOwnScript) {
  struct Case {
    const char* name;
    const char* script;
  } cases[] = {
      {"Zo\u00eb Salda\u00f1a", "Latn"},
      {"\u5bae\u5d0e\u99ff", "Hani"},
      {"\u0416\u0435\u043d\u044f", "Cyrl"},
      {"\u039d\u03af\u03ba\u03b7", "Grek"},
      {"\u304d\u3083\u308a\u30fc", "Hira"},
      {"\uc774\ubbfc\ud638", "Hang"},
      {"\u05d0\u05d1\u05d2", "Hebr"},
      {"\u0645\u062d\u0645\u062f", "Arab"},
      {"\u0905\u092e\u093f\u0924\u093e\u092d", "Deva"},
      {"\u0e17\u0e31\u0e01\u0e29\u0e34\u0e13", "Thai"},
      {"\u0531\u0580\u0561\u0574", "Armn"},
      {"\u10dc\u10d8\u10dc\u10dd", "Geor"},
      {"\u30bf\u30e2\u30ea", "Kana"},
      {"R2-D2", "Latn"},
      {"\U0001F600\U0001F389", "Latn"},  // no script at all: A to Z
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    platform::Random random;
    random.seed(7);
    const Characters target = play::targetOf(c.name);
    const Characters pool = play::tilePool(target, random);
    ASSERT_EQ(pool.size(), 13u);
    const auto& letters = play::fillerLetters(target);
    EXPECT_GE(letters.size(), 20u);
    for (std::size_t i = 0; i < pool.size(); ++i) {
      const bool ofName = std::find(target.begin(), target.end(), pool[i]) != target.end();
      const bool ofScript = std::find(letters.begin(), letters.end(), pool[i]) != letters.end();
      EXPECT_TRUE(ofName || ofScript) << pool[i];
    }
    for (const auto& letter : letters) EXPECT_EQ(platform::scriptOf(letter), c.script) << letter;
  }
  // A to Z, exactly, for a name in Latin letters: the draws fall as they always did.
  EXPECT_EQ(joined(play::fillerLetters(chars("Abc"))), "ABCDEFGHIJKLMNOPQRSTUVWXYZ");
}

TEST(GuessBoard, ShuffleWithOneSeedGivesOnePermutation) {
  platform::Random random;
  Characters first = chars("ANXQWERTYUIOP"), second = first;
  play::shufflePool(first, random, 1700000000);
  random.random();  // whatever was drawn in between
  play::shufflePool(second, random, 1700000000);
  EXPECT_EQ(first, second);
  Characters third = chars("ANXQWERTYUIOP");
  play::shufflePool(third, random, 1700000001);
  EXPECT_NE(first, third);
  std::sort(first.begin(), first.end());
  Characters sorted = chars("ANXQWERTYUIOP");
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ(first, sorted);
}

TEST(GuessBoard, TilesAreNeverUsedUpAndARightAnswerWins) {
  GuessBoard board(chars("ANNA"));
  for (const auto& c : chars("ANN")) EXPECT_EQ(board.type(c).result, Result::Placed);
  const auto last = board.type("A");
  EXPECT_EQ(last.result, Result::Right);
  EXPECT_EQ(last.slot, 3u);
  EXPECT_TRUE(board.won());
  EXPECT_EQ(board.type("A").result, Result::Ignored);
  EXPECT_EQ(board.bomb().result, Result::Ignored);
}

// The answer is checked character by character, as the tiles hold them: whatever form the
// server wrote an accent in, the tiles made from the name spell it, and nothing else does.
TEST(GuessBoard, ANameInAnyScriptIsSpeltWithItsOwnCharacters) {
  for (const char* name :
       {"Zo\u00eb Salda\u00f1a", "zoe\u0308 salda\u00f1a", "\u5bae\u5d0e\u99ff"}) {
    SCOPED_TRACE(name);
    GuessBoard board(play::targetOf(name));
    const Characters target = board.target();
    for (std::size_t i = 0; i + 1 < target.size(); ++i)
      EXPECT_EQ(board.type(target[i]).result, Result::Placed);
    EXPECT_EQ(board.type(target.back()).result, Result::Right);
  }
  GuessBoard board(play::targetOf("Zo\u00eb"));
  board.type("Z");
  board.type("O");
  EXPECT_EQ(board.type("E").result, Result::Wrong);  // an E is no Ë
  board.endWait();
  const auto bombed = board.bomb();
  EXPECT_EQ(bombed.character, "Z");
  board.bomb();
  EXPECT_EQ(board.bomb().character, "\u00cb");
  EXPECT_TRUE(board.won());
}

TEST(GuessBoard, AWrongAnswerWaitsThenStartsAgainFromTheFirstSlot) {
  GuessBoard board(chars("ANNA"));
  for (const auto& c : chars("ANN")) board.type(c);
  EXPECT_EQ(board.type("N").result, Result::Wrong);
  EXPECT_TRUE(board.waiting());
  EXPECT_EQ(joined(board.typed()), "ANNN");  // kept on show during the wait
  EXPECT_EQ(board.type("A").result, Result::Ignored);
  EXPECT_TRUE(board.endWait().empty());
  EXPECT_FALSE(board.waiting());
  EXPECT_TRUE(board.typed().empty());
  const auto again = board.type("A");
  EXPECT_EQ(again.result, Result::Placed);
  EXPECT_EQ(again.slot, 0u);
}

TEST(GuessBoard, ABombPlacesTheRightCharacterOfTheNextSlot) {
  struct Case {
    const char* target;
    const char* typed;
    Result result;
    std::size_t slot;
    const char* character;
  } cases[] = {
      {"ANNA", "", Result::Placed, 0, "A"},
      {"ANNA", "X", Result::Placed, 1, "N"},    // whatever came before it
      {"ANNA", "ANN", Result::Right, 3, "A"},   // the last missing character wins
      {"ANNA", "XNN", Result::Wrong, 3, "A"},   // and completes a wrong answer too
      {"O'NEAL", "O", Result::Placed, 1, "'"},  // characters without a tile
  };
  for (const auto& c : cases) {
    GuessBoard board(chars(c.target));
    for (const auto& t : chars(c.typed)) board.type(t);
    const auto move = board.bomb();
    EXPECT_EQ(move.result, c.result) << c.target << "/" << c.typed;
    EXPECT_EQ(move.slot, c.slot) << c.target << "/" << c.typed;
    EXPECT_EQ(move.character, c.character) << c.target << "/" << c.typed;
  }
}

TEST(GuessBoard, BombsDuringTheWaitArePlacedOnceItEnds) {
  GuessBoard board(chars("AB"));
  board.type("A");
  board.type("C");
  EXPECT_EQ(board.bomb().result, Result::Kept);
  EXPECT_EQ(board.bomb().result, Result::Kept);
  const auto moves = board.endWait();
  ASSERT_EQ(moves.size(), 2u);
  EXPECT_EQ(moves[0].result, Result::Placed);
  EXPECT_EQ(moves[0].character, "A");
  EXPECT_EQ(moves[1].result, Result::Right);
  EXPECT_EQ(moves[1].slot, 1u);
  EXPECT_TRUE(board.won());
}

TEST(GuessBoard, AnEmptyAnswerTakesNothing) {
  GuessBoard board(Characters{});
  EXPECT_EQ(board.type("A").result, Result::Ignored);
  EXPECT_EQ(board.bomb().result, Result::Ignored);
  EXPECT_FALSE(board.won());
}

}  // namespace
