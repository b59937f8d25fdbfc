// The guess puzzle's rules: the answer the player spells, where its slots go, the 13 letter tiles
// and what each tap or bomb does to the answer. Characters are single bytes, as the name came.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/timers.h"

namespace play {

inline constexpr int kSlotsPerRow = 8;
inline constexpr std::size_t kTiles = 13;

// What the player must spell: the name with a to z upper-cased and white space removed; any
// other character (a hyphen, an apostrophe) stays and needs its own slot and tile.
std::string targetOf(const std::string& name);

struct SlotPlace {
  int row = 0, column = 0;  // from 0
  friend bool operator==(const SlotPlace&, const SlotPlace&) = default;
};

// One place per character of the target, in rows of 8. Each word takes consecutive places with
// one left empty before the next word; a word that would not fit in what is left of the row
// starts the next row, and a word longer than a row runs on into the next. A word that ends a
// row needs no empty place: the row break parts it from the next.
std::vector<SlotPlace> slotPlaces(const std::string& name);

// The tiles before shuffling: the target's distinct characters in order of first appearance,
// then letters drawn from A to Z (a filler may repeat any letter) until there are 13. A name
// with 13 or more distinct characters gets no filler, and only its first 13 get tiles.
std::string tilePool(const std::string& target, platform::Random& random);

// Reseeds `random` with `seed` (the clock's whole seconds, so boards set up within one second
// come out alike) and shuffles the pool from its last element down.
void shufflePool(std::string& pool, platform::Random& random, std::uint32_t seed);

// The answer being spelt. Tiles are never used up; a complete answer is checked at once: right
// wins, wrong waits (the screen shows it for a while) and is then cleared for another try.
class GuessBoard {
 public:
  enum class Result {
    Ignored,  // nothing changed
    Kept,     // a bomb during the wait: it is placed once the wrong answer is cleared
    Placed,   // a character went into `slot`
    Right,    // ... and completed the right answer
    Wrong,    // ... and completed a wrong one: the board waits until endWait()
  };
  struct Move {
    Result result = Result::Ignored;
    std::size_t slot = 0;  // from 0
    char character = 0;
  };

  explicit GuessBoard(std::string target) : target_(std::move(target)) {}

  const std::string& target() const { return target_; }
  const std::string& typed() const { return typed_; }
  bool waiting() const { return waiting_; }
  bool won() const { return won_; }

  // A tile: its character into the next slot. Ignored while waiting and once won.
  Move type(char c);
  // A bomb: the right character for the next slot, whatever was typed before it.
  Move bomb();
  // The wait after a wrong answer is over: every slot is empty again, and the bombs that came
  // meanwhile are placed (they may complete the answer).
  std::vector<Move> endWait();

 private:
  Move place(char c);

  std::string target_, typed_;
  bool waiting_ = false, won_ = false;
  int keptBombs_ = 0;
};

}  // namespace play
