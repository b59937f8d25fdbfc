#include "economy.h"

#include <array>

#include "api.h"
#include "quillora/wire.h"
#include "util.h"

namespace quillora::server {

namespace {
// The shop's prices; a coin request is only a payment if it pays one of them.
using wire::kBomb10Cost, wire::kBomb25Cost, wire::kPaintCost, wire::kTopicCost;
constexpr std::array kPrices{kBomb10Cost, kBomb25Cost, kPaintCost, kTopicCost};
// A charged item waits this long for its coin request before that request counts on its own.
constexpr int64_t kPairWindowSeconds = 600;

int64_t amount(Connection& db, int64_t player, int64_t item) {
  return db
      .integer("SELECT value FROM inventories WHERE player_id = ?1 AND item_id = ?2",
               {player, item})
      .value_or(0);
}

void setAmount(Connection& db, int64_t player, int64_t item, int64_t value) {
  db.exec(
      "INSERT INTO inventories(player_id, item_id, value) VALUES (?1,?2,?3) "
      "ON CONFLICT(player_id, item_id) DO UPDATE SET value = excluded.value",
      {player, item, value});
}

// Takes one pending half of a pair, oldest first. A 'credit' of any age counts; a 'prepaid'
// only within the window.
bool takePending(Connection& db, int64_t player, const char* kind, std::optional<int64_t> cost) {
  auto id = cost ? db.integer(
                       "SELECT id FROM pending_payments WHERE player_id = ?1 AND kind = ?2 AND "
                       "amount = ?3 ORDER BY id LIMIT 1",
                       {player, std::string(kind), *cost})
                 : db.integer(
                       "SELECT id FROM pending_payments WHERE player_id = ?1 AND kind = ?2 AND "
                       "created >= ?3 ORDER BY id LIMIT 1",
                       {player, std::string(kind), nowSeconds() - kPairWindowSeconds});
  if (!id) return false;
  db.exec("DELETE FROM pending_payments WHERE id = ?1", {*id});
  return true;
}

void addPending(Connection& db, int64_t player, const char* kind, int64_t cost) {
  db.exec("INSERT INTO pending_payments(player_id, kind, amount, created) VALUES (?1,?2,?3,?4)",
          {player, std::string(kind), cost, nowSeconds()});
}

// Charges for an item: from coins already paid by its coin request, or from the balance now
// (and then its coin request, when it comes, changes nothing).
bool charge(Connection& db, int64_t player, int64_t cost) {
  if (takePending(db, player, "credit", cost)) return true;
  int64_t coins = amount(db, player, wire::kCoins);
  if (coins < cost) return false;
  setAmount(db, player, wire::kCoins, coins - cost);
  addPending(db, player, "prepaid", cost);
  return true;
}

void recordPurchase(Connection& db, int64_t player, int64_t item, int64_t cost) {
  db.exec("INSERT INTO purchases(player_id, item_id, cost, created) VALUES (?1,?2,?3,?4)",
          {player, item, cost, nowSeconds()});
}

InventoryResult refuse(const char* why) {
  return {false, why, 0};
}

InventoryResult coins(Connection& db, int64_t player, int64_t value) {
  int64_t now = amount(db, player, wire::kCoins);
  // The item of this pair was charged already.
  if (takePending(db, player, "prepaid", std::nullopt)) return {true, "", now};
  if (value == now) return {true, "", now};
  int64_t paid = now - value;
  bool isPrice = false;
  for (int price : kPrices) isPrice = isPrice || paid == price;
  if (value < 0 || !isPrice) return refuse("coins only change by play and purchases");
  setAmount(db, player, wire::kCoins, value);
  addPending(db, player, "credit", paid);
  return {true, "", value};
}

InventoryResult bombs(Connection& db, int64_t player, int64_t value) {
  int64_t now = amount(db, player, wire::kBombs);
  if (value == now) return {true, "", now};
  if (value < now || value < 0) {
    if (now <= 0) return refuse("no bombs left");
    // One bomb per request, whatever count the app believed it had.
    setAmount(db, player, wire::kBombs, now - 1);
    return {true, "", now - 1};
  }
  int64_t cost = value - now == 10 ? kBomb10Cost : value - now == 25 ? kBomb25Cost : 0;
  if (cost == 0) return refuse("bombs come in packs of 10 and 25");
  if (!charge(db, player, cost)) return refuse("not enough coins");
  setAmount(db, player, wire::kBombs, value);
  recordPurchase(db, player, wire::kBombs, cost);
  return {true, "", value};
}

InventoryResult paint(Connection& db, int64_t player, int64_t value) {
  int64_t now = amount(db, player, wire::kPaint);
  if (value == now) return {true, "", now};
  if (value != 1) return refuse("paint is bought once");
  if (!charge(db, player, kPaintCost)) return refuse("not enough coins");
  setAmount(db, player, wire::kPaint, 1);
  recordPurchase(db, player, wire::kPaint, kPaintCost);
  return {true, "", 1};
}

InventoryResult topic(Connection& db, int64_t player, int64_t category) {
  if (!db.integer("SELECT id FROM categories WHERE id = ?1 AND sold = 1", {category})) {
    return refuse("no such topic for sale");
  }
  if (db.integer("SELECT id FROM purchases WHERE player_id = ?1 AND item_id = ?2",
                 {player, category})) {
    return {true, "", category};
  }
  if (!charge(db, player, kTopicCost)) return refuse("not enough coins");
  recordPurchase(db, player, category, kTopicCost);
  return {true, "", category};
}
}  // namespace

InventoryResult applyInventoryUpdate(Connection& db, int64_t player, int64_t item, int64_t value) {
  InventoryResult result;
  // Serializable: two requests for one player, on one instance or two, act one after the
  // other, each on what the other left. A refusal changes nothing.
  transaction(db, [&] {
    switch (item) {
      case wire::kCoins:
        result = coins(db, player, value);
        break;
      case wire::kBombs:
        result = bombs(db, player, value);
        break;
      case wire::kPaint:
        result = paint(db, player, value);
        break;
      case wire::kTopic:
        result = topic(db, player, value);
        break;
      default:
        result = refuse("no such item");
    }
    return result.ok;
  });
  return result;
}

}  // namespace quillora::server
