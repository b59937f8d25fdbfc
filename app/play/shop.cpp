/*
 * Keeps the wares in one table, from which the row lists, prices and purchase amounts are drawn. A
 * ware's kind shows in its fields: a non-zero pack means bombs, a non-zero topic a topic, and
 * neither the paint. A purchase writes two absolute amounts, from itemValue() and coinsAfter(),
 * and PurchaseReplies gathers the two answers until both are in.
 */
#include "play/shop.h"

#include "quillora/wire.h"

namespace play {

namespace {

namespace wire = quillora::wire;

// The amount an inventory update reports for `item`, when it is that item's and a count.
std::optional<int> amountOf(const std::optional<api::InventoryUpdate>& reply, int item) {
  // An update for a different item counts as no amount, so a coin reply can never pass for the
  // item's.
  if (!reply || reply->item_id != std::to_string(item)) return std::nullopt;
  return api::countOf(reply->value).optional();
}

}  // namespace

const std::vector<ShopItem>& shopItems() {
  // Built once and never changed, so the pointers into it that the lookups and row lists hand out
  // stay valid.
  static const std::vector<ShopItem> items = {
      {"bomb10pack", "Bombs x 10", wire::kBomb10Cost, wire::kBombs, 10},
      {"bomb25pack", "Bombs x 25", wire::kBomb25Cost, wire::kBombs, 25},
      {"Sporting heroes", "Sporting heroes", wire::kTopicCost, wire::kTopic, 0, 23},
      {"Sci-fi characters", "Sci-fi characters", wire::kTopicCost, wire::kTopic, 0, 24},
      {"Comic characters", "Comic characters", wire::kTopicCost, wire::kTopic, 0, 25},
      {"extrapaint", "Paint Colors", wire::kPaintCost, wire::kPaint},
  };
  return items;
}

const ShopItem* findShopItem(std::string_view id) {
  for (const auto& item : shopItems())
    if (id == item.id) return &item;
  return nullptr;
}

std::vector<const ShopItem*> bombRows() {
  std::vector<const ShopItem*> rows;
  for (const auto& item : shopItems())
    if (item.pack) rows.push_back(&item);
  return rows;
}

std::set<long long> ownedTopics(const std::vector<api::Purchase>& purchases) {
  // A purchase that matches no topic on sale is passed over, and the set merges repeated
  // purchases.
  std::set<long long> owned;
  for (const auto& purchase : purchases)
    for (const auto& item : shopItems())
      if (item.topic && purchase.item_id == item.topic) owned.insert(item.topic);
  return owned;
}

LaterRows laterRows(bool forTopics, int extrapaint, const std::set<long long>& owned) {
  LaterRows later;
  for (const auto& item : shopItems()) {
    if (forTopics && item.topic && !owned.count(item.topic)) later.rows.push_back(&item);
    if (!forTopics && item.item == wire::kPaint && extrapaint != 1) later.rows.push_back(&item);
  }
  // An empty list means "all owned" only for topics; without that test, owned paint would set the
  // flag too.
  later.allTopicsOwned = forTopics && later.rows.empty();
  return later;
}

bool canAfford(std::optional<int> coins, int cost) {
  return coins.value_or(0) >= cost;
}

long long itemValue(const ShopItem& item, int bombcount) {
  // Holding 3 bombs, a pack of 10 writes 13. Widening before the addition keeps a large count from
  // overflowing int.
  if (item.pack) return static_cast<long long>(bombcount) + item.pack;
  if (item.topic) return item.topic;
  return 1;  // the extra paint is owned or not
}

long long coinsAfter(std::optional<int> coins, int cost) {
  return static_cast<long long>(coins.value_or(0)) - cost;
}

std::string priceLabel(int cost) {
  return std::to_string(cost) + " coins";
}

std::string priceLine(int cost) {
  return "This item costs " + std::to_string(cost) + " coins";
}

std::string shortfallLine(std::optional<int> coins, int cost) {
  const std::string earn =
      "Guess right to win " + std::to_string(wire::kRightGuessCoins) + " coins";
  // An unknown balance gives no figure, only the way to earn. With 30 coins and a cost of 80, the
  // text asks for 50 more.
  if (!coins || *coins >= cost) return earn;
  const int more = cost - *coins;
  return std::to_string(more) + (more == 1 ? " more coin is" : " more coins are") + " needed. " +
         earn;
}

void PurchaseReplies::itemAnswered(const std::optional<api::InventoryUpdate>& reply, bool heard) {
  itemIn_ = true;
  // Kept apart from the amount, so that refused() can tell a server's no from a request that
  // failed.
  itemHeard_ = heard;
  itemAmount_ = amountOf(reply, item_->item);
}

void PurchaseReplies::coinsAnswered(const std::optional<api::InventoryUpdate>& reply) {
  coinsIn_ = true;
  balance_ = amountOf(reply, wire::kCoins);
}

std::optional<int> PurchaseReplies::balanceWithout(std::optional<int> coins) const {
  if (balance_) return *balance_;
  // Counts are at most kMaxCount, so the difference is an int.
  if (granted()) return static_cast<int>(coinsAfter(coins, item_->cost));
  return coins;
}

}  // namespace play
