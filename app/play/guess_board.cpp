/*
 * Lays out the slots of a name to guess, makes the pool of letter tiles and runs the board's
 * moves. Target and slots are both derived from the same split into words, so the character at an
 * index belongs in the slot at that index. A full but wrong row puts the board in a wait, during
 * which typing is ignored and bombs are saved until endWait clears the row and plays them.
 */
#include "play/guess_board.h"

#include <algorithm>
#include <unordered_set>
#include <utility>

#include "platform/text.h"
#include "play/alphabets.h"

namespace play {

namespace {

// `at` counts places row after row, so row and column are its quotient and remainder by `perRow`,
// which must be above zero. With 8 per row, a word of 5 leaves the next at place 6 after the gap:
// a word of 2 fits there, while one of 3 moves to place 8, the start of row 1. A word longer than
// a row runs on into the next.
std::vector<SlotPlace> placesOf(const std::vector<Characters>& words, std::size_t perRow) {
  std::vector<SlotPlace> places;
  std::size_t at = 0;  // the next place, counted along the rows
  bool first = true;
  for (const Characters& word : words) {
    if (!first && at % perRow != 0) {
      ++at;  // the empty place between two words
      const std::size_t left = at % perRow == 0 ? 0 : perRow - at % perRow;
      if (left < word.size()) at = (at + perRow - 1) / perRow * perRow;
    }
    first = false;
    for (std::size_t i = 0; i < word.size(); ++i, ++at)
      places.push_back({static_cast<int>(at / perRow), static_cast<int>(at % perRow)});
  }
  return places;
}

}  // namespace

// A new word opens only after a non-empty one, so repeated or leading spaces add none. The last
// check drops the empty word left by a trailing space or a blank name.
std::vector<Characters> wordsOf(const std::string& name) {
  std::vector<Characters> words(1);
  for (const std::string& character : platform::characters(name)) {
    if (platform::isSpace(character)) {
      if (!words.back().empty()) words.emplace_back();
    } else if (!platform::isInvisible(character)) {
      words.back().push_back(platform::upperCased(character));
    }
  }
  if (words.back().empty()) words.pop_back();
  return words;
}

Characters targetOf(const std::string& name) {
  Characters target;
  for (auto& word : wordsOf(name))
    for (auto& character : word) target.push_back(std::move(character));
  return target;
}

std::vector<SlotPlace> slotPlaces(const std::string& name, int perRow) {
  return placesOf(wordsOf(name), static_cast<std::size_t>(perRow));
}

std::optional<SlotGrid> fitSlots(const std::string& name, double width, double height) {
  const auto words = wordsOf(name);
  // Tries longer rows with smaller slots until the rows fit the height. The pitch shrinks as
  // `perRow` grows, so the loop ends at the minimum pitch if nothing fits.
  for (int perRow = kSlotsPerRow;; ++perRow) {
    SlotGrid grid;
    grid.perRow = perRow;
    // Slots keep their shape: 28 points of every 35.
    grid.pitch = std::min(kSlotPitch, width / (perRow - 1 + kSlotSize / kSlotPitch));
    if (grid.pitch < kMinSlotPitch) return std::nullopt;
    grid.places = placesOf(words, static_cast<std::size_t>(perRow));
    const int rows = grid.places.empty() ? 0 : grid.places.back().row + 1;
    if (rows == 0 || (rows - 1) * grid.pitch + grid.slotSize() <= height) return grid;
  }
}

// A letter repeated in the name gets one tile, while fillers may repeat. A name with more than
// `kTiles` distinct characters keeps them all.
Characters tilePool(const Characters& target, platform::Random& random) {
  Characters pool;
  std::unordered_set<std::string> seen;
  for (const auto& character : target)
    if (seen.insert(character).second) pool.push_back(character);
  if (pool.size() >= kTiles) return pool;
  const auto& letters = fillerLetters(target);
  while (pool.size() < kTiles)
    pool.push_back(
        letters[static_cast<std::size_t>(random.random(0, static_cast<int>(letters.size()) - 1))]);
  return pool;
}

// Swaps each position, from the last down, with a random one at or before it. Reseeding makes the
// order follow from the seed, and also affects later draws from the caller's generator.
void shufflePool(Characters& pool, platform::Random& random, std::uint32_t seed) {
  random.seed(seed);
  for (int k = static_cast<int>(pool.size()); k >= 2; --k) {
    const int j = random.random(1, k);
    std::swap(pool[static_cast<std::size_t>(k - 1)], pool[static_cast<std::size_t>(j - 1)]);
  }
}

GuessBoard::Move GuessBoard::type(const std::string& character) {
  if (waiting_) return {};
  return place(character);
}

GuessBoard::Move GuessBoard::bomb() {
  if (won_) return {};
  if (waiting_) {
    ++keptBombs_;
    return {Result::Kept, 0, {}};
  }
  // Guards the index below, which reads the next character still missing.
  if (typed_.size() >= target_.size()) return {};
  return place(target_[typed_.size()]);
}

std::vector<GuessBoard::Move> GuessBoard::endWait() {
  std::vector<Move> moves;
  if (!waiting_) return moves;
  // Must be cleared before the bombs are played, or bomb() would just keep them again.
  waiting_ = false;
  typed_.clear();
  // Starting from an empty row, saved bombs place correct characters in order; those left over
  // after a win are dropped.
  for (; keptBombs_ > 0 && !won_; --keptBombs_) moves.push_back(bomb());
  keptBombs_ = 0;
  return moves;
}

GuessBoard::Move GuessBoard::place(const std::string& character) {
  if (won_ || typed_.size() >= target_.size()) return {};
  const std::size_t slot = typed_.size();
  typed_.push_back(character);
  Result result = Result::Placed;
  // The guess is judged only once the row is full, so a wrong letter stays unreported until then.
  if (typed_.size() == target_.size()) {
    won_ = typed_ == target_;
    waiting_ = !won_;
    result = won_ ? Result::Right : Result::Wrong;
  }
  return {result, slot, character};
}

}  // namespace play
