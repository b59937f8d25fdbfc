/*
 * Counts the uses still on their way and, once an answer is lost, holds back every new tap until
 * settle() has judged the lost amounts.
 */
#include "play/guess_bombs.h"

namespace play {

std::optional<int> GuessBombs::use(int count) {
  if (!unknown_.empty() || reading_) {
    ++waitingTaps_;
    return std::nullopt;
  }
  if (count <= 0) return std::nullopt;
  ++inFlight_;
  return count - 1;
}

void GuessBombs::answered(int amount, bool confirmed) {
  if (inFlight_ > 0) --inFlight_;
  if (!confirmed) unknown_.push_back(amount);
}

GuessBombs::Settled GuessBombs::settle(int count) {
  Settled settled{0, waitingTaps_};
  // With 5 and 4 lost, a count of 4 settles both as spent, a count of 5 only the first.
  for (int amount : unknown_) settled.letters += count <= amount;
  unknown_.clear();
  waitingTaps_ = 0;
  reading_ = false;
  return settled;
}

void GuessBombs::readFailed() {
  waitingTaps_ = 0;
  reading_ = false;
}

}  // namespace play
