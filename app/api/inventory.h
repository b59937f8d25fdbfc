// The player's coins, bombs and paint as the game holds them, against what the server holds.
// Purchases and bombs send absolute amounts worked out from these figures. Once a reply that
// would have told what the server did is lost, the figures may no longer be the server's, and an
// amount worked out from them would buy nothing, or the same twice: none is, until the inventory
// has been read again.
#pragma once

#include <functional>

#include "platform/net.h"

namespace inventory {

// The menu's counters, told of the figures an inventory reply gives.
struct Counters {
  std::function<void(int)> setCoins;
  std::function<void(int)> setBombs;
};

// The inventory reply: `coincount` falls back to 10, then "coins", "bombs" and "paint" entries set
// the session state; the first two also go to `counters`. A failed or unreadable reply changes
// nothing. True when the figures are now the server's: the reply read whole, no entry left out.
bool apply(const platform::Response& reply, const Counters& counters = {});

// A reply that would have said what the server now holds was lost (or could not be read).
void markInDoubt();
bool inDoubt();

// Runs `then(true)` once the figures are the server's: at once when they are not in doubt, else
// when the inventory has been read again (and applied, through `counters`). `then(false)` when it
// could not be read: nothing should be sent then.
void whenKnown(std::function<void(bool known)> then, const Counters& counters = {});

}  // namespace inventory
