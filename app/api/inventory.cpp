#include "api/inventory.h"

#include "api/protocol.h"
#include "api/records.h"
#include "globals.h"

namespace inventory {

bool apply(const platform::Response& reply, const Counters& counters) {
  // Only a reply that reads says anything of the coins: after a failed one the game keeps the
  // last figure it had, which is also what the counter shows.
  auto entries = reply.isError ? std::nullopt : api::decodeInventory(reply.body);
  if (!entries) return false;
  globals.coincount = 10;
  for (const auto& entry : *entries) {
    // The decoder took only counts for these three.
    auto value = api::countOf(entry.value);
    if (entry.name == "coins" && value) {
      globals.coincount = *value;
      if (counters.setCoins) counters.setCoins(*value);
    } else if (entry.name == "bombs" && value) {
      globals.bombcount = *value;
      if (counters.setBombs) counters.setBombs(*value);
    } else if (entry.name == "paint" && value) {
      globals.extrapaint = *value;
      if (*value == 1) installExtraColors(globals.paintcolors);
    }
  }
  // An entry left out (an amount out of range, say) leaves a figure that is not the server's.
  globals.inventoryInDoubt = !entries.leftOut().empty();
  return !globals.inventoryInDoubt;
}

void markInDoubt() {
  globals.inventoryInDoubt = true;
}

bool inDoubt() {
  return globals.inventoryInDoubt;
}

void whenKnown(std::function<void(bool known)> then, const Counters& counters) {
  if (!inDoubt()) return then(true);
  globals.params = RequestOptions{globals.authheads, std::nullopt};
  api::fetchInventory(globals.player_id,
                      [then = std::move(then), counters](const platform::Response& reply) {
                        then(apply(reply, counters));
                      });
}

}  // namespace inventory
