// The coin shop's rules: the rows an opening offers, paying, the amounts written, and what the
// server's two answers to a purchase mean.
#include <gtest/gtest.h>

#include "play/shop.h"
#include "quillora/wire.h"

namespace {

using play::findShopItem;

// Turns row pointers into their ids, so lists are compared by content and order rather than by
// address.
std::vector<std::string> ids(const std::vector<const play::ShopItem*>& rows) {
  std::vector<std::string> out;
  for (const auto* row : rows) out.push_back(row->id);
  return out;
}

// Prices are compared with the wire header's constants instead of literal numbers, so a price
// changed on one side alone shows up here.
TEST(Shop, BombPacksComeFirstAtTheWireHeadersPrices) {
  EXPECT_EQ(ids(play::bombRows()), (std::vector<std::string>{"bomb10pack", "bomb25pack"}));
  namespace wire = quillora::wire;
  EXPECT_EQ(findShopItem("bomb10pack")->cost, wire::kBomb10Cost);
  EXPECT_EQ(findShopItem("bomb25pack")->cost, wire::kBomb25Cost);
  EXPECT_EQ(findShopItem("Comic characters")->cost, wire::kTopicCost);
  EXPECT_EQ(findShopItem("extrapaint")->cost, wire::kPaintCost);
  EXPECT_STREQ(findShopItem("extrapaint")->linetext, "Paint Colors");
  // An unknown id gives a null pointer, so a caller with an id from elsewhere has to check before
  // using the row.
  EXPECT_EQ(findShopItem("nothing"), nullptr);
}

// An opening for topics lists the topics not yet owned, in a fixed order; any other opening lists
// the paint while extrapaint is 0. Owning topic 24 removes "Sci-fi characters" and leaves its two
// neighbours in place.
TEST(Shop, LaterRowsFollowTheOpenerAndWhatIsOwned) {
  struct Case {
    const char* name;
    bool forTopics;
    int extrapaint;
    std::set<long long> owned;
    std::vector<std::string> rows;
    // Tells a topic list that is empty because everything was bought from other empty lists: with
    // paint owned, the menu opening has no rows either, but this stays false.
    bool allOwned;
  };
  const Case cases[] = {
      {"topics, none owned",
       true,
       0,
       {},
       {"Sporting heroes", "Sci-fi characters", "Comic characters"},
       false},
      {"topics, one owned", true, 0, {24}, {"Sporting heroes", "Comic characters"}, false},
      {"topics, all owned", true, 1, {23, 24, 25}, {}, true},
      {"menu or canvas, no paint", false, 0, {23}, {"extrapaint"}, false},
      {"menu or canvas, paint owned", false, 1, {}, {}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto later = play::laterRows(c.forTopics, c.extrapaint, c.owned);
    EXPECT_EQ(ids(later.rows), c.rows);
    EXPECT_EQ(later.allTopicsOwned, c.allOwned);
  }
}

// Records may repeat, carry no item number or name things that are not topics. Here 5, 7, 4 and
// the empty one drop out and the second 23 merges into the first, leaving 23 and 25.
TEST(Shop, OwnedTopicsAreTheThreeForSaleThatRecordsName) {
  const std::vector<api::Purchase> records = {{5}, {23}, {7}, {std::nullopt}, {25}, {23}, {4}};
  EXPECT_EQ(play::ownedTopics(records), (std::set<long long>{23, 25}));
}

// An unknown balance never pays, and a negative one fails even against a price of 0.
TEST(Shop, ABalanceOfAtLeastThePricePays) {
  struct Case {
    std::optional<int> coins;
    int cost;
    bool pays;
  };
  const Case cases[] = {{100, 100, true},
                        {99, 100, false},
                        {1000, 200, true},
                        {std::nullopt, 100, false},
                        {-5, 0, false}};
  for (const auto& c : cases)
    EXPECT_EQ(play::canAfford(c.coins, c.cost), c.pays) << c.coins.value_or(-1) << "/" << c.cost;
}

// The value written replaces the stored one, so a bomb pack must add the bombs already held: 3 +
// 10 = 13. For a topic the held count is ignored and the value is the topic's number, 24; for
// paint it is 1. An unknown balance counts as 0, hence 0 - 100 = -100.
TEST(Shop, APurchaseWritesAbsoluteAmounts) {
  EXPECT_EQ(play::itemValue(*findShopItem("bomb10pack"), 3), 13);
  EXPECT_EQ(play::itemValue(*findShopItem("bomb25pack"), 3), 28);
  EXPECT_EQ(play::itemValue(*findShopItem("Sci-fi characters"), 3), 24);
  EXPECT_EQ(play::itemValue(*findShopItem("extrapaint"), 3), 1);
  EXPECT_EQ(play::coinsAfter(150, 100), 50);
  EXPECT_EQ(play::coinsAfter(std::nullopt, 100), -100);
  EXPECT_EQ(play::priceLabel(250), "250 coins");
  EXPECT_EQ(play::priceLine(250), "This item costs 250 coins");
}

// An answer holds an item number and an amount, both as text. For a bomb pack the item's answer
// must name 5 and the coins' answer 2; one naming anything else gives no figure. The amount must
// be a plain count throughout: "13 bombs" is not read as 13, and "-50" is turned down. One missing
// figure is enough to leave the purchase in doubt.
TEST(Shop, TheServersAnswersGiveTheFigures) {
  using Update = std::optional<api::InventoryUpdate>;
  struct Case {
    const char* name;
    Update item, coins;
    std::optional<long long> amount, balance;
    bool inDoubt;
  };
  const Case cases[] = {
      {"both given", api::InventoryUpdate{"5", "13"}, api::InventoryUpdate{"2", "50"}, 13, 50,
       false},
      {"item refused", std::nullopt, api::InventoryUpdate{"2", "50"}, std::nullopt, 50, true},
      {"coins refused", api::InventoryUpdate{"5", "13"}, std::nullopt, 13, std::nullopt, true},
      {"another item's answer", api::InventoryUpdate{"7", "1"}, api::InventoryUpdate{"5", "50"},
       std::nullopt, std::nullopt, true},
      {"amounts that are no counts", api::InventoryUpdate{"5", "13 bombs"},
       api::InventoryUpdate{"2", "-50"}, std::nullopt, std::nullopt, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    play::PurchaseReplies replies(*findShopItem("bomb10pack"));
    // The coins answer first here and the item first in a later test, as either order must work.
    // Nothing is settled or in doubt until both are in.
    replies.coinsAnswered(c.coins);
    EXPECT_FALSE(replies.settled());
    EXPECT_FALSE(replies.inDoubt());
    replies.itemAnswered(c.item);
    EXPECT_TRUE(replies.settled());
    EXPECT_EQ(replies.itemAmount(), c.amount);
    EXPECT_EQ(replies.granted(), c.amount.has_value());
    EXPECT_EQ(replies.balance(), c.balance);
    EXPECT_EQ(replies.inDoubt(), c.inDoubt);
    EXPECT_EQ(replies.refused(), !c.amount.has_value());
  }
}

// The second argument says whether an answer arrived at all. A lost one leaves the purchase
// neither refused nor granted, whereas an empty answer that did arrive is a refusal.
TEST(Shop, AnItemAnswerLostOnTheWayIsNoRefusal) {
  play::PurchaseReplies replies(*findShopItem("extrapaint"));
  EXPECT_FALSE(replies.refused());
  replies.itemAnswered(std::nullopt, false);
  EXPECT_FALSE(replies.refused());
  EXPECT_FALSE(replies.granted());
}

// With the inventory unreadable too, only an item the server gave is taken as paid for.
TEST(Shop, WithoutTheInventoryOnlyAGivenItemCountsAsPaid) {
  using Update = std::optional<api::InventoryUpdate>;
  // A balance the server gave is taken as it is, 40 here. Failing that, a given item takes its
  // price off the earlier balance, 150 - 100 = 50, and with neither answer the earlier balance
  // stands, known or not.
  struct Case {
    const char* name;
    Update item, coins;
    std::optional<int> before, after;
  };
  const Case cases[] = {
      {"coins answered", std::nullopt, api::InventoryUpdate{"2", "40"}, 150, 40},
      {"item given, coins unanswered", api::InventoryUpdate{"5", "13"}, std::nullopt, 150, 50},
      {"neither answered", std::nullopt, std::nullopt, 150, 150},
      {"no balance known", std::nullopt, std::nullopt, std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    play::PurchaseReplies replies(*findShopItem("bomb10pack"));
    replies.itemAnswered(c.item);
    replies.coinsAnswered(c.coins);
    EXPECT_EQ(replies.balanceWithout(c.before), c.after);
  }
}

}  // namespace
