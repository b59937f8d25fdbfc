/*
 * Turns a name into a target, slot places and letter tiles, and runs the board on which the target
 * is spelt. targetOf and slotPlaces drop the same white space, so the places match the target's
 * characters one to one. Taps and bombs both end in place(), which alone adds characters and
 * decides between right and wrong.
 */
#include "play/guess_board.h"

#include <utility>

namespace play {

namespace {

bool isSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

char upper(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

std::vector<std::string> words(const std::string& name) {
  std::vector<std::string> out;
  std::string word;
  for (char c : name) {
    if (!isSpace(c)) {
      word += upper(c);
    } else if (!word.empty()) {
      out.push_back(std::move(word));
      // A moved-from string has no guaranteed content, so it is cleared before reuse.
      word.clear();
    }
  }
  if (!word.empty()) out.push_back(std::move(word));
  return out;
}

}  // namespace

std::string targetOf(const std::string& name) {
  std::string target;
  for (char c : name)
    if (!isSpace(c)) target += upper(c);
  return target;
}

std::vector<SlotPlace> slotPlaces(const std::string& name) {
  std::vector<SlotPlace> places;
  std::size_t at = 0;  // the next place, counted along the rows
  bool first = true;
  for (const std::string& word : words(name)) {
    if (!first && at % kSlotsPerRow != 0) {
      ++at;  // the empty place between two words
      const std::size_t left = at % kSlotsPerRow == 0 ? 0 : kSlotsPerRow - at % kSlotsPerRow;
      // Rounds up to the next row's start. After "ANNA" `at` is 5 and 3 places are left, so
      // "SMITH" moves to place 8, row 1.
      if (left < word.size()) at = (at + kSlotsPerRow - 1) / kSlotsPerRow * kSlotsPerRow;
    }
    first = false;
    for (std::size_t i = 0; i < word.size(); ++i, ++at)
      places.push_back({static_cast<int>(at / kSlotsPerRow), static_cast<int>(at % kSlotsPerRow)});
  }
  return places;
}

std::string tilePool(const std::string& target, platform::Random& random) {
  std::string pool;
  for (char c : target)
    if (pool.find(c) == std::string::npos) pool += c;
  while (pool.size() < kTiles) pool += static_cast<char>('A' + random.random(0, 25));
  return pool;
}

void shufflePool(std::string& pool, platform::Random& random, std::uint32_t seed) {
  random.seed(seed);
  for (int k = static_cast<int>(pool.size()); k >= 2; --k) {
    // `j` may equal `k`, which leaves that element where it is.
    const int j = random.random(1, k);
    std::swap(pool[static_cast<std::size_t>(k - 1)], pool[static_cast<std::size_t>(j - 1)]);
  }
}

GuessBoard::Move GuessBoard::type(char c) {
  if (waiting_) return {};
  return place(c);
}

GuessBoard::Move GuessBoard::bomb() {
  if (won_) return {};
  if (waiting_) {
    ++keptBombs_;
    return {Result::Kept};
  }
  if (typed_.size() >= target_.size()) return {};
  return place(target_[typed_.size()]);
}

std::vector<GuessBoard::Move> GuessBoard::endWait() {
  std::vector<Move> moves;
  if (!waiting_) return moves;
  // This must come before the loop: while waiting, bomb() would only count each bomb again and the
  // loop would not end.
  waiting_ = false;
  typed_.clear();
  // Typing restarted from empty, so these bombs spell the target's beginning. A win stops the loop
  // and drops the rest.
  for (; keptBombs_ > 0 && !won_; --keptBombs_) moves.push_back(bomb());
  keptBombs_ = 0;
  return moves;
}

GuessBoard::Move GuessBoard::place(char c) {
  if (won_ || typed_.size() >= target_.size()) return {};
  const std::size_t slot = typed_.size();
  typed_ += c;
  Result result = Result::Placed;
  if (typed_.size() == target_.size()) {
    won_ = typed_ == target_;
    waiting_ = !won_;
    result = won_ ? Result::Right : Result::Wrong;
  }
  return {result, slot, c};
}

}  // namespace play
