// The rules of the coin economy. The app writes inventory amounts as absolute values and sends
// a purchase as two requests (the item and the coins) in either order; these rules turn each
// request into a move the game allows, or refuse it.
#pragma once

#include <string>

#include "db.h"

namespace quillora::server {

struct InventoryResult {
  bool ok = false;
  std::string message;  // why it was refused
  int64_t value = 0;    // the amount now on record
};

// One inventory request, applied atomically (the caller holds no transaction).
InventoryResult applyInventoryUpdate(Connection& db, int64_t player, int64_t item, int64_t value);

}  // namespace quillora::server
