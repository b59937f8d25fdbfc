// The bombs a guess board has sent to the server. A bomb sends the count left after it, an
// absolute amount, and its letter comes with the server's answer. When an answer is lost nobody
// knows whether the server spent that bomb, so no further amount goes out until the server's
// inventory has been read: an amount worked out from a count the server no longer holds would
// spend a bomb twice or not at all. A bomb the inventory shows spent places its letter then.
#pragma once

#include <optional>
#include <vector>

namespace play {

class GuessBombs {
 public:
  // A tap on the bomb with `count` in hand: the amount to send, or none when there is no bomb
  // to use or the tap must wait for the inventory (see mustRead).
  std::optional<int> use(int count);
  // The server's answer to the use that sent `amount`: `confirmed` when it said it set that
  // amount; anything else (no answer, a refusal, a reply that does not read) leaves it unknown.
  void answered(int amount, bool confirmed);

  // The inventory should be read now: an answer was lost, and no other is still on its way
  // (its amount would change what the inventory says) nor a read already.
  bool mustRead() const { return !unknown_.empty() && inFlight_ == 0 && !reading_; }
  void reading() { reading_ = true; }

  struct Settled {
    int letters = 0;  // bombs the server spent without saying so: each places its letter now
    int taps = 0;     // taps that waited for the inventory, to be used now
  };
  // The inventory says the server holds `count` bombs. A lost bomb was spent when the count is
  // at most the amount it sent (or a later bomb's amount, which pays for it too).
  Settled settle(int count);
  // The inventory could not be read: the taps that waited are dropped, and the next tap reads
  // it again.
  void readFailed();

 private:
  std::vector<int> unknown_;  // the amounts of the uses whose answers were lost
  int inFlight_ = 0, waitingTaps_ = 0;
  bool reading_ = false;
};

}  // namespace play
