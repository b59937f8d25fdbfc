// The coin shop's wares and rules: which rows an opening offers, whether the player can pay, the
// absolute amounts a purchase writes, and what the server's two answers mean. The prices are the
// wire header's, which the server checks every payment against.
#pragma once

#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "api/records.h"

namespace play {

struct ShopItem {
  const char* id;        // the row's key
  const char* linetext;  // the row's text and the confirmation's title
  int cost;              // in coins
  int item;              // the inventory item the purchase writes
  int pack = 0;          // bombs in a pack
  int topic = 0;         // the server's id of a topic for sale
};

// Every ware, in the order the rows are added.
const std::vector<ShopItem>& shopItems();
const ShopItem* findShopItem(std::string_view id);

// The two bomb packs: always on offer, listed before any reply.
std::vector<const ShopItem*> bombRows();

// The topics for sale that the purchase records name.
std::set<long long> ownedTopics(const std::vector<api::Purchase>& purchases);

// What the purchases reply adds below the bomb packs: opened for topics, the topics not owned (and
// whether none was left); otherwise the extra paint while it is not owned.
struct LaterRows {
  std::vector<const ShopItem*> rows;
  bool allTopicsOwned = false;
};
LaterRows laterRows(bool forTopics, int extrapaint, const std::set<long long>& owned);

// A purchase needs a balance of at least the price; a balance not known yet counts as 0.
bool canAfford(std::optional<int> coins, int cost);

// The amounts the two requests of a purchase set: the item's, and the coins left.
long long itemValue(const ShopItem& item, int bombcount);
long long coinsAfter(std::optional<int> coins, int cost);

std::string priceLabel(int cost);  // on the row's button: "100 coins"
std::string priceLine(int cost);   // in the confirmation: "This item costs 100 coins"
// Under "You need to buy more coins!": how many more the item needs, when the balance is known,
// and how to earn them: "50 more coins are needed. Guess right to win 20 coins".
std::string shortfallLine(std::optional<int> coins, int cost);

// One purchase's two answers, in either order. Each is the decoded inventory update (none: the
// request failed, was refused or did not read). The server answers each with the amount it now
// holds, and those are the figures the game takes.
class PurchaseReplies {
 public:
  explicit PurchaseReplies(const ShopItem& item) : item_(&item) {}

  // `heard`: the server answered at all (a refusal), rather than the request failing.
  void itemAnswered(const std::optional<api::InventoryUpdate>& reply, bool heard = true);
  void coinsAnswered(const std::optional<api::InventoryUpdate>& reply);

  bool settled() const { return itemIn_ && coinsIn_; }
  // The server gave the item; its amount now (bombs held, paint 1, the topic's id).
  bool granted() const { return itemAmount_.has_value(); }
  // The server said no to the item (as opposed to an answer lost on the way).
  bool refused() const { return itemIn_ && itemHeard_ && !granted(); }
  std::optional<int> itemAmount() const { return itemAmount_; }
  // The balance the server answered the coin request with.
  std::optional<int> balance() const { return balance_; }
  // An answer is missing or unreadable, so the game no longer knows what the server holds and
  // must ask for the inventory.
  bool inDoubt() const { return settled() && (!granted() || !balance_); }

  const ShopItem& item() const { return *item_; }

  // The balance to keep when the inventory cannot be read either: the server's answer when it gave
  // one; else, for an item it gave (and so was paid for), `coins` less the price; else `coins`.
  std::optional<int> balanceWithout(std::optional<int> coins) const;

 private:
  const ShopItem* item_;
  bool itemIn_ = false, coinsIn_ = false, itemHeard_ = false;
  std::optional<int> itemAmount_, balance_;
};

}  // namespace play
