// The guess puzzle's rules: the answer the player spells, where its slots go, the 13 letter tiles
// and what each tap or bomb does to the answer. A character is what a reader counts as one (a
// grapheme cluster: "A", "ë", "駿", a flag), held as its UTF-8 bytes, so that a name in any
// script is spelt as one in A to Z is.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/timers.h"

namespace play {

using Characters = std::vector<std::string>;

inline constexpr int kSlotsPerRow = 8;
inline constexpr std::size_t kTiles = 13;

// The name's words as they are spelt: its characters upper-cased (a to z as ever, and "é" to
// "É", "ж" to "Ж"), composed alike however they were typed, split at white space. A character
// that shows nothing (a right-to-left mark) belongs to no word.
std::vector<Characters> wordsOf(const std::string& name);

// What the player must spell: the words' characters one after another. Every character but a
// space, a hyphen or an apostrophe too, needs its own slot and tile.
Characters targetOf(const std::string& name);

struct SlotPlace {
  int row = 0, column = 0;  // from 0
  friend bool operator==(const SlotPlace&, const SlotPlace&) = default;
};

// One place per character of the target, in rows of `perRow`. Each word takes consecutive
// places with one left empty before the next word; a word that would not fit in what is left
// of the row starts the next row, and a word longer than a row runs on into the next. A word
// that ends a row needs no empty place: the row break parts it from the next.
std::vector<SlotPlace> slotPlaces(const std::string& name, int perRow = kSlotsPerRow);

// The slots as a board of `width` × `height` points holds them: rows of 8 slots of 28 points,
// 35 apart, when those rows fit; a longer name gets more slots to a row, smaller and closer,
// down to `kMinSlotPitch` apart. A name that even those cannot hold gets none: it cannot be
// spelt on the board, only passed.
inline constexpr double kSlotPitch = 35, kSlotSize = 28, kMinSlotPitch = 12;
struct SlotGrid {
  int perRow = kSlotsPerRow;
  double pitch = kSlotPitch;  // from one slot to the next, and row to row
  double slotSize() const { return pitch * kSlotSize / kSlotPitch; }
  std::vector<SlotPlace> places;
};
std::optional<SlotGrid> fitSlots(const std::string& name, double width, double height);

// The tiles before shuffling: the target's distinct characters in order of first appearance,
// then fillers until there are 13, each drawn from the letters of the name's own script (A to Z
// for a name in Latin letters or in no script; a filler may repeat any letter). A name with 13
// or more distinct characters gets no filler, and only its first 13 get tiles.
Characters tilePool(const Characters& target, platform::Random& random);

// Reseeds `random` with `seed` (the clock's whole seconds, so boards set up within one second
// come out alike) and shuffles the pool from its last element down.
void shufflePool(Characters& pool, platform::Random& random, std::uint32_t seed);

// The answer being spelt. Tiles are never used up; a complete answer is checked at once: right
// wins, wrong waits (the screen shows it for a while) and is then cleared for another try. The
// check compares character by character, each as the tiles hold it.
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
    std::string character;
  };

  explicit GuessBoard(Characters target) : target_(std::move(target)) {}

  const Characters& target() const { return target_; }
  const Characters& typed() const { return typed_; }
  bool waiting() const { return waiting_; }
  bool won() const { return won_; }

  // A tile: its character into the next slot. Ignored while waiting and once won.
  Move type(const std::string& character);
  // A bomb: the right character for the next slot, whatever was typed before it.
  Move bomb();
  // The wait after a wrong answer is over: every slot is empty again, and the bombs that came
  // meanwhile are placed (they may complete the answer).
  std::vector<Move> endWait();

 private:
  Move place(const std::string& character);

  Characters target_, typed_;
  bool waiting_ = false, won_ = false;
  int keptBombs_ = 0;
};

}  // namespace play
