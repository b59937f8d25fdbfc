// The guess puzzle's rules: the target, the slot rows, the tile pool and its shuffle, and what
// tiles and bombs do to the answer.
#include "play/guess_board.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using play::GuessBoard;
using Result = GuessBoard::Result;

// The slots drawn as text rows: each place shows its character, an empty place "_".
std::vector<std::string> rows(const std::string& name) {
  const std::string target = play::targetOf(name);
  const auto places = play::slotPlaces(name);
  EXPECT_EQ(places.size(), target.size()) << name;
  std::vector<std::string> out;
  for (std::size_t i = 0; i < places.size() && i < target.size(); ++i) {
    const auto [row, column] = places[i];
    if (out.size() <= static_cast<std::size_t>(row)) out.resize(static_cast<std::size_t>(row) + 1);
    std::string& line = out[static_cast<std::size_t>(row)];
    if (line.size() <= static_cast<std::size_t>(column))
      line.resize(static_cast<std::size_t>(column) + 1, '_');
    line[static_cast<std::size_t>(column)] = target[i];
  }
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
      {"Zo\xc3\xab", "ZO\xc3\xab"},  // bytes outside a to z are kept as they are
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(play::targetOf(c.name), c.target) << c.name;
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
  };
  for (const auto& c : cases) EXPECT_EQ(rows(c.name), c.rows) << c.name;
}

TEST(GuessBoard, PoolHoldsTheDistinctCharactersThenRandomLettersUpToThirteen) {
  platform::Random random;
  random.seed(3);
  const std::string pool = play::tilePool("ANNA", random);
  ASSERT_EQ(pool.size(), 13u);
  EXPECT_EQ(pool.substr(0, 2), "AN");
  for (char c : pool.substr(2)) EXPECT_TRUE(c >= 'A' && c <= 'Z') << c;

  EXPECT_EQ(play::tilePool("O'NEAL-J", random).substr(0, 8), "O'NEAL-J");
  // Thirteen or more distinct characters: no filler, and the pool may be longer than the board.
  EXPECT_EQ(play::tilePool("ABCDEFGHIJKLM", random), "ABCDEFGHIJKLM");
  EXPECT_EQ(play::tilePool("ABCDEFGHIJKLMNOA", random), "ABCDEFGHIJKLMNO");
}

TEST(GuessBoard, ShuffleWithOneSeedGivesOnePermutation) {
  platform::Random random;
  std::string first = "ANXQWERTYUIOP", second = first;
  play::shufflePool(first, random, 1700000000);
  random.random();  // whatever was drawn in between
  play::shufflePool(second, random, 1700000000);
  EXPECT_EQ(first, second);
  std::string third = "ANXQWERTYUIOP";
  play::shufflePool(third, random, 1700000001);
  EXPECT_NE(first, third);
  std::sort(first.begin(), first.end());
  std::string sorted = "ANXQWERTYUIOP";
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ(first, sorted);
}

TEST(GuessBoard, TilesAreNeverUsedUpAndARightAnswerWins) {
  GuessBoard board("ANNA");
  for (char c : std::string("ANN")) EXPECT_EQ(board.type(c).result, Result::Placed);
  const auto last = board.type('A');
  EXPECT_EQ(last.result, Result::Right);
  EXPECT_EQ(last.slot, 3u);
  EXPECT_TRUE(board.won());
  EXPECT_EQ(board.type('A').result, Result::Ignored);
  EXPECT_EQ(board.bomb().result, Result::Ignored);
}

TEST(GuessBoard, AWrongAnswerWaitsThenStartsAgainFromTheFirstSlot) {
  GuessBoard board("ANNA");
  for (char c : std::string("ANN")) board.type(c);
  EXPECT_EQ(board.type('N').result, Result::Wrong);
  EXPECT_TRUE(board.waiting());
  EXPECT_EQ(board.typed(), "ANNN");  // kept on show during the wait
  EXPECT_EQ(board.type('A').result, Result::Ignored);
  EXPECT_TRUE(board.endWait().empty());
  EXPECT_FALSE(board.waiting());
  EXPECT_EQ(board.typed(), "");
  const auto again = board.type('A');
  EXPECT_EQ(again.result, Result::Placed);
  EXPECT_EQ(again.slot, 0u);
}

TEST(GuessBoard, ABombPlacesTheRightCharacterOfTheNextSlot) {
  struct Case {
    const char* target;
    const char* typed;
    Result result;
    std::size_t slot;
    char character;
  } cases[] = {
      {"ANNA", "", Result::Placed, 0, 'A'},
      {"ANNA", "X", Result::Placed, 1, 'N'},     // whatever came before it
      {"ANNA", "ANN", Result::Right, 3, 'A'},    // the last missing character wins
      {"ANNA", "XNN", Result::Wrong, 3, 'A'},    // and completes a wrong answer too
      {"O'NEAL", "O", Result::Placed, 1, '\''},  // characters without a tile
  };
  for (const auto& c : cases) {
    GuessBoard board(c.target);
    for (char t : std::string(c.typed)) board.type(t);
    const auto move = board.bomb();
    EXPECT_EQ(move.result, c.result) << c.target << "/" << c.typed;
    EXPECT_EQ(move.slot, c.slot) << c.target << "/" << c.typed;
    EXPECT_EQ(move.character, c.character) << c.target << "/" << c.typed;
  }
}

TEST(GuessBoard, BombsDuringTheWaitArePlacedOnceItEnds) {
  GuessBoard board("AB");
  board.type('A');
  board.type('C');
  EXPECT_EQ(board.bomb().result, Result::Kept);
  EXPECT_EQ(board.bomb().result, Result::Kept);
  const auto moves = board.endWait();
  ASSERT_EQ(moves.size(), 2u);
  EXPECT_EQ(moves[0].result, Result::Placed);
  EXPECT_EQ(moves[0].character, 'A');
  EXPECT_EQ(moves[1].result, Result::Right);
  EXPECT_EQ(moves[1].slot, 1u);
  EXPECT_TRUE(board.won());
}

TEST(GuessBoard, AnEmptyAnswerTakesNothing) {
  GuessBoard board("");
  EXPECT_EQ(board.type('A').result, Result::Ignored);
  EXPECT_EQ(board.bomb().result, Result::Ignored);
  EXPECT_FALSE(board.won());
}

}  // namespace
