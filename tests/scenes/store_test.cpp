// The coin shop: its rows per opener, paying, the pair of updates and the server's figures, the
// slides, and what it tells the screen beneath.
#include "store_fixture.h"

using namespace storetest;
using Strings = std::vector<std::string>;

namespace {
const Strings kBombRows = {"Bombs x 10", "Bombs x 25"};
}

TEST(Store, OpensOverTheMenuAndSlidesIn) {
  StoreGame s;
  ASSERT_TRUE(s.game.tap("SHOP"));
  ASSERT_TRUE(s.shopOpen());
  EXPECT_EQ(globals.showingshop, 1);
  EXPECT_EQ(s.game.currentScene(), "scene_menu");
  EXPECT_EQ(s.shop()->view().x(), -platform::kContentWidth);
  s.game.advance(200);
  EXPECT_NEAR(s.shop()->view().x(), -platform::kContentWidth / 2, 20);  // a frame either way
  s.game.advance(250);
  EXPECT_EQ(s.shop()->view().x(), 0);
  EXPECT_EQ(s.rows(), kBombRows);
  EXPECT_EQ(s.panel(), "store1group");
  EXPECT_TRUE(s.game.shows("100 coins"));
  EXPECT_TRUE(s.game.shows("200 coins"));

  auto request = s.game.open("purchases/player/1");
  ASSERT_TRUE(request);
  EXPECT_EQ(request->method, "GET");
  EXPECT_EQ(request->headers.at("blobid"), "blob-1");
  EXPECT_TRUE(s.game.made("purchases/1").empty());  // its twin answers the same and goes unread
}

TEST(Store, RowsFollowTheOpenerAndThePurchasesReply) {
  struct Case {
    const char* name;
    const char* opener;  // the screen the shop opens over, and its button
    const char* button;
    std::string paint;
    int status;
    std::string body;
    Strings rows;
    bool allOwned;
  };
  const Case cases[] = {
      {"menu",
       "scene_menu",
       "SHOP",
       "0",
       200,
       purchases({5}).dump(),
       {"Bombs x 10", "Bombs x 25", "Paint Colors"},
       false},
      {"menu, paint owned", "scene_menu", "SHOP", "1", 200, purchases({7}).dump(), kBombRows,
       false},
      {"canvas",
       "scene_draw",
       "More Colors",
       "0",
       200,
       purchases({}).dump(),
       {"Bombs x 10", "Bombs x 25", "Paint Colors"},
       false},
      {"canvas, paint owned", "scene_draw", "More Colors", "1", 200, purchases({}).dump(),
       kBombRows, false},
      {"topics, one owned",
       "scene_topic",
       "Get More Topics",
       "0",
       200,
       purchases({24, 7}).dump(),
       {"Bombs x 10", "Bombs x 25", "Sporting heroes", "Comic characters"},
       false},
      {"topics, all owned", "scene_topic", "Get More Topics", "0", 200,
       purchases({25, 23, 24}).dump(), kBombRows, true},
      {"refused", "scene_menu", "SHOP", "0", 403, refused("not your record").dump(), kBombRows,
       false},
      {"no error field", "scene_menu", "SHOP", "0", 200, R"({"items": []})", kBombRows, false},
      {"not JSON", "scene_topic", "Get More Topics", "0", 200, "<html>", kBombRows, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    StoreGame s("150", "3", c.paint);
    s.game.goTo(c.opener);
    s.openShop(c.button, std::nullopt);
    s.game.replyText("purchases/player/1", c.status, c.body);
    EXPECT_EQ(s.rows(), c.rows);
    EXPECT_EQ(s.game.shows("You already have all the topics."), c.allOwned);
  }
}

TEST(Store, TheLongestListShowsEveryRowInFull) {
  StoreGame s;
  s.game.goTo("scene_topic");
  s.openShop("Get More Topics");
  ASSERT_EQ(s.rows().size(), 5u);
  auto& ui = s.game.app().ui();
  const platform::Rect list = ui.findNamed("storelist")->contentBounds();
  const platform::Rect last = ui.findNamed("price Comic characters")->contentBounds();
  EXPECT_LE(last.bottom(), list.bottom());
}

TEST(Store, AFailedPurchasesRequestLeavesTheBombRows) {
  StoreGame s;
  s.openShop("SHOP", std::nullopt);
  s.game.failRequest("purchases/player/1");
  EXPECT_EQ(s.rows(), kBombRows);
}

// The balance comes from the server as text and is compared by its value.
TEST(Store, APriceUpToTheBalanceIsOffered) {
  struct Case {
    std::optional<std::string> coins;  // none: no inventory reply yet
    const char* price;
    bool offered;
    const char* shortfall = "";  // under "You need to buy more coins!"
  };
  const Case cases[] = {
      {"100", "100 coins", true},
      {"99", "100 coins", false, "1 more coin is needed. Guess right to win 20 coins"},
      {"1000", "200 coins", true},
      {"250", "250 coins", true},
      {"90", "100 coins", false, "10 more coins are needed. Guess right to win 20 coins"},
      {std::nullopt, "100 coins", false, "Guess right to win 20 coins"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.coins.value_or("none") + " for " + c.price);
    StoreGame s(c.coins.value_or("150"));
    if (!c.coins) globals.coincount.reset();
    s.openShop();
    ASSERT_TRUE(s.game.tap(c.price));
    if (c.offered) {
      EXPECT_EQ(s.panel(), "store2group");
      EXPECT_TRUE(s.game.shows("This item costs " + std::string(c.price)));
    } else {
      EXPECT_EQ(s.panel(), "store3group");
      EXPECT_TRUE(s.game.shows("You need to buy more coins!"));
      EXPECT_TRUE(s.game.shows(c.shortfall));
    }
    EXPECT_EQ(s.clicks(), 0);
    ASSERT_TRUE(s.game.tap("Cancel"));  // either panel's: back to the list, silently
    EXPECT_EQ(s.panel(), "store1group");
    EXPECT_EQ(s.clicks(), 0);
    EXPECT_TRUE(s.updates().empty());
  }
}

TEST(Store, TheConfirmationNamesTheItemAndItsPrice) {
  StoreGame s("300");
  s.openShop();
  ASSERT_TRUE(s.game.tap("250 coins"));
  EXPECT_TRUE(s.game.shows("Paint Colors"));
  EXPECT_TRUE(s.game.shows("This item costs 250 coins"));
}

// The pair goes out at once; whichever answer comes first, the figures are the server's and the
// shop closes once both are in.
TEST(Store, TenBombsOverTheMenuInEitherOrder) {
  for (bool coinsFirst : {true, false}) {
    SCOPED_TRACE(coinsFirst ? "coins first" : "item first");
    StoreGame s("150", "3");
    s.openShop();
    s.buy("100 coins");
    EXPECT_EQ(s.clicks(), 1);  // "OK, Buy now" clicks as every button does; the price did not
    EXPECT_EQ(s.updates(), (Strings{"inventories/1/5/13", "inventories/1/2/50"}));
    for (const auto& request : s.game.made("inventories/1/")) {
      EXPECT_EQ(request.method, "POST");
      EXPECT_FALSE(request.body);
      EXPECT_EQ(request.headers.at("fbtoken"), "token-1");
    }
    if (coinsFirst) {
      s.game.reply("inventories/1/2/50", 200, update(2, "50"));
      EXPECT_TRUE(s.shopOpen());
      EXPECT_EQ(globals.coincount, 50);
      s.game.reply("inventories/1/5/13", 200, update(5, "13"));
    } else {
      s.game.reply("inventories/1/5/13", 200, update(5, "13"));
      EXPECT_TRUE(s.shopOpen());
      EXPECT_EQ(globals.bombcount, 13);
      s.game.reply("inventories/1/2/50", 200, update(2, "50"));
    }
    EXPECT_EQ(s.clicks(), 2);  // and the shop's close
    s.settleSlides();
    EXPECT_FALSE(s.shopOpen());
    EXPECT_EQ(globals.showingshop, 0);
    EXPECT_EQ(globals.coincount, 50);
    EXPECT_EQ(globals.bombcount, 13);
    EXPECT_EQ(s.counter("coincounter"), "50");
    EXPECT_EQ(s.counter("bombcounter"), "13");
    EXPECT_TRUE(s.game.made("inventories/player/1").size() == 1u);  // the menu's own, only
  }
}

TEST(Store, BuyNowTwiceSendsOnePair) {
  StoreGame s("500");
  s.openShop();
  s.buy("200 coins");
  ASSERT_TRUE(s.game.tap("OK, Buy now"));
  EXPECT_EQ(s.updates(), (Strings{"inventories/1/5/28", "inventories/1/2/300"}));
}

// The server holds fewer coins than the game thought: it refuses the item, and the game takes
// its figures rather than subtracting the price from a balance the server does not hold.
TEST(Store, ARefusedPurchaseShowsTheServersFigures) {
  StoreGame s("150", "3");
  s.openShop();
  s.buy("100 coins");
  s.game.reply("inventories/1/5/13", 403, refused("not enough coins"));
  s.game.reply("inventories/1/2/50", 200, update(2, "20"));
  // Unsure what the server holds: it is asked.
  s.game.reply("inventories/player/1", 200,
               {{"items", {entry("coins", "20"), entry("bombs", "3"), entry("paint", "0")}}});
  EXPECT_TRUE(s.shopOpen());
  EXPECT_EQ(s.panel(), "store3group");
  EXPECT_TRUE(s.game.shows("You need to buy more coins!"));
  EXPECT_TRUE(s.game.shows("80 more coins are needed. Guess right to win 20 coins"));
  EXPECT_EQ(globals.coincount, 20);
  EXPECT_EQ(globals.bombcount, 3);

  ASSERT_TRUE(s.game.tap("Cancel"));
  ASSERT_TRUE(s.game.tap("Cancel"));
  s.settleSlides();
  EXPECT_FALSE(s.shopOpen());
  EXPECT_EQ(s.counter("coincounter"), "20");
  EXPECT_EQ(s.counter("bombcounter"), "3");
}

// When an answer is lost the inventory decides; when that is lost too, only an item the server
// gave counts as paid for.
TEST(Store, LostAnswersAreSettledByTheInventory) {
  struct Case {
    const char* name;
    bool itemAnswered, coinsAnswered, inventoryAnswered;
    int coins, bombs;
    bool closes;
  };
  const Case cases[] = {
      {"coins lost", true, false, true, 40, 13, true},
      {"coins and inventory lost", true, false, false, 50, 13, true},
      {"item lost, though given", false, true, true, 50, 13, false},
      {"both and the inventory lost", false, false, false, 150, 3, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    StoreGame s("150", "3");
    s.openShop();
    s.buy("100 coins");
    if (c.itemAnswered)
      s.game.reply("inventories/1/5/13", 200, update(5, "13"));
    else
      s.game.failRequest("inventories/1/5/13");
    if (c.coinsAnswered)
      s.game.reply("inventories/1/2/50", 200, update(2, "50"));
    else
      s.game.failRequest("inventories/1/2/50");
    if (c.inventoryAnswered)
      s.game.reply(
          "inventories/player/1", 200,
          {{"items",
            {entry("coins", std::to_string(c.coins)), entry("bombs", std::to_string(c.bombs))}}});
    else
      s.game.failRequest("inventories/player/1");
    EXPECT_EQ(globals.coincount, c.coins);
    EXPECT_EQ(globals.bombcount, c.bombs);
    s.settleSlides();
    EXPECT_EQ(s.shopOpen(), !c.closes);
    // Not refused, only unanswered: the list, not "You need to buy more coins!".
    if (!c.closes) {
      EXPECT_EQ(s.panel(), "store1group");
    }
  }
}

// Both answers and the inventory lost: the server may have sold the pack, so the next purchase
// reads the inventory before it sends an amount, and sends nothing while that read fails.
TEST(Store, AfterLostAnswersTheNextPurchaseReadsTheInventoryFirst) {
  StoreGame s("350", "3");
  s.openShop();
  s.buy("100 coins");
  s.game.failRequest("inventories/1/5/13");
  s.game.failRequest("inventories/1/2/250");
  s.game.failRequest("inventories/player/1");
  ASSERT_EQ(s.panel(), "store1group");
  ASSERT_EQ(globals.bombcount, 3);  // what the game knew, which may not be the server's

  // The next try waits for the inventory; when it cannot be read, nothing goes out.
  s.buy("100 coins");
  EXPECT_EQ(s.updates().size(), 2u);
  s.game.failRequest("inventories/player/1");
  EXPECT_EQ(s.updates().size(), 2u);
  EXPECT_EQ(s.panel(), "store1group");

  // "Cancel" while the inventory is read gives the purchase up.
  s.buy("100 coins");
  ASSERT_TRUE(s.game.tap("Cancel"));
  s.game.reply("inventories/player/1", 200,
               {{"items", {entry("coins", "250"), entry("bombs", "13"), entry("paint", "0")}}});
  EXPECT_EQ(s.updates().size(), 2u);
  EXPECT_EQ(globals.bombcount, 13);

  // Known again: the amounts follow from the server's figures, the first pack included.
  s.buy("100 coins");
  EXPECT_EQ(s.updates(), (Strings{"inventories/1/5/13", "inventories/1/2/250", "inventories/1/5/23",
                                  "inventories/1/2/150"}));
  s.game.reply("inventories/1/5/23", 200, update(5, "23"));
  s.game.reply("inventories/1/2/150", 200, update(2, "150"));
  s.settleSlides();
  EXPECT_FALSE(s.shopOpen());
  EXPECT_EQ(s.counter("bombcounter"), "23");
  EXPECT_EQ(s.counter("coincounter"), "150");
  EXPECT_EQ(s.game.made("inventories/player/1").size(), 4u);  // the menu's and three reads
}

// The read shows the balance no longer pays for the item: the player is told, nothing is sent.
TEST(Store, FiguresReadBeforeAPurchaseAreWhatItIsCheckedAgainst) {
  StoreGame s("150", "3");
  globals.inventoryInDoubt = true;
  s.openShop();
  s.buy("100 coins");
  s.game.reply("inventories/player/1", 200,
               {{"items", {entry("coins", "40"), entry("bombs", "3")}}});
  EXPECT_TRUE(s.updates().empty());
  EXPECT_EQ(s.panel(), "store3group");
  EXPECT_FALSE(globals.inventoryInDoubt);
}

// Counts beyond what the game holds are refused, never wrapped into negative ones: an inventory
// of 2,147,483,647 bombs is not a figure to add a pack to, nor an answer of 2,147,483,657.
TEST(Store, CountsOutOfRangeAreRefusedNotWrapped) {
  {
    SCOPED_TRACE("an inventory out of range");
    StoreGame s("150", "2147483647");
    EXPECT_EQ(globals.bombcount, 0);
    EXPECT_TRUE(globals.inventoryInDoubt);
    s.openShop();
    s.buy("100 coins");
    s.game.reply("inventories/player/1", 200,
                 {{"items", {entry("coins", "150"), entry("bombs", "2147483647")}}});
    EXPECT_TRUE(s.updates().empty());
    EXPECT_EQ(s.panel(), "store1group");
  }
  {
    SCOPED_TRACE("an answer out of range");
    StoreGame s("150", "3");
    s.openShop();
    s.buy("100 coins");
    s.game.reply("inventories/1/5/13", 200, update(5, "2147483657"));
    s.game.reply("inventories/1/2/50", 200, update(2, "50"));
    EXPECT_EQ(globals.bombcount, 3);
    EXPECT_TRUE(
        s.game.open("inventories/player/1"));  // the answer did not say: the server is asked
  }
}

TEST(Store, ListCancelWaitsUntilTheShopHasComeToRest) {
  StoreGame s;
  ASSERT_TRUE(s.game.tap("SHOP"));
  s.game.advance(300);
  ASSERT_TRUE(s.game.tap("Cancel"));
  EXPECT_TRUE(s.shopOpen());
  EXPECT_EQ(s.clicks(), 0);
  s.game.advance(150);
  ASSERT_TRUE(s.game.tap("Cancel"));
  EXPECT_EQ(s.clicks(), 1);
  s.game.advance(100);
  EXPECT_LT(s.shop()->view().x(), 0);  // sliding out to the left
  s.settleSlides();
  EXPECT_FALSE(s.shopOpen());
  EXPECT_EQ(globals.showingshop, 0);
}

// A purchase completed while the shop still slides in leaves it open on its list.
TEST(Store, APurchaseWhileSlidingInDoesNotClose) {
  StoreGame s("150", "3");
  ASSERT_TRUE(s.game.tap("SHOP"));
  s.game.advance(300);
  s.buy("100 coins");
  s.game.reply("inventories/1/5/13", 200, update(5, "13"));
  s.game.reply("inventories/1/2/50", 200, update(2, "50"));
  s.game.advance(200);
  EXPECT_TRUE(s.shopOpen());
  EXPECT_EQ(s.panel(), "store1group");
  EXPECT_EQ(globals.bombcount, 13);
}

TEST(Store, APurchasesReplyAfterTheShopClosedAddsNoRows) {
  StoreGame s("150", "3", "0");
  s.openShop("SHOP", std::nullopt);
  ASSERT_TRUE(s.game.tap("Cancel"));
  s.settleSlides();
  s.openShop("SHOP", std::nullopt);
  s.game.reply("purchases/player/1", 200, purchases({}));  // the first opening's
  EXPECT_EQ(s.rows(), kBombRows);
  s.game.reply("purchases/player/1", 200, purchases({}));
  EXPECT_EQ(s.rows(), (Strings{"Bombs x 10", "Bombs x 25", "Paint Colors"}));
}

// Answers that come after the shop closed still count; they cannot reopen or change it.
TEST(Store, AnswersAfterTheShopClosedStillCount) {
  StoreGame s("150", "3");
  s.openShop();
  s.buy("100 coins");
  ASSERT_TRUE(s.game.tap("Cancel"));  // the confirmation's: the pair goes on
  ASSERT_TRUE(s.game.tap("Cancel"));
  s.settleSlides();
  s.game.reply("inventories/1/2/50", 200, update(2, "50"));
  s.game.reply("inventories/1/5/13", 200, update(5, "13"));
  EXPECT_FALSE(s.shopOpen());
  EXPECT_EQ(globals.coincount, 50);
  EXPECT_EQ(globals.bombcount, 13);
}

// No second pair while one is out, "Cancel" or not: its amounts would be worked out from figures
// the server has since changed.
TEST(Store, NoSecondPurchaseUntilTheFirstIsAnswered) {
  StoreGame s("500", "3");
  s.openShop();
  s.buy("100 coins");
  ASSERT_TRUE(s.game.tap("Cancel"));
  s.buy("200 coins");
  EXPECT_EQ(s.updates(), (Strings{"inventories/1/5/13", "inventories/1/2/400"}));
  s.game.reply("inventories/1/5/13", 200, update(5, "13"));
  s.game.reply("inventories/1/2/400", 200, update(2, "400"));
  s.settleSlides();
  EXPECT_FALSE(s.shopOpen());
  EXPECT_EQ(s.counter("bombcounter"), "13");
  EXPECT_EQ(s.counter("coincounter"), "400");
}

// Refused for another reason, with coins enough: back to the list to choose again.
TEST(Store, ARefusalTheBalancePaysForLeadsBackToTheList) {
  StoreGame s("150", "3");
  s.openShop();
  s.buy("100 coins");
  s.game.reply("inventories/1/5/13", 403, refused("bombs come in packs of 10 and 25"));
  s.game.reply("inventories/1/2/50", 200, update(2, "150"));
  s.game.reply("inventories/player/1", 200,
               {{"items", {entry("coins", "150"), entry("bombs", "4")}}});
  EXPECT_TRUE(s.shopOpen());
  EXPECT_EQ(s.panel(), "store1group");
  EXPECT_EQ(globals.bombcount, 4);
  s.buy("100 coins");
  EXPECT_EQ(s.updates().back(), "inventories/1/2/50");
  EXPECT_EQ(s.updates().size(), 4u);
}

// The back key is the "Cancel" that shows: a price's panel goes back to the list, the list closes
// the shop, and the screen beneath stays.
TEST(Store, TheBackKeyIsTheCancelThatShows) {
  for (const char* opener : {"scene_menu", "scene_topic"}) {
    SCOPED_TRACE(opener);
    StoreGame s;
    s.game.goTo(opener);
    s.openShop(opener == std::string("scene_menu") ? "SHOP" : "Get More Topics");
    ASSERT_TRUE(s.game.tap("100 coins"));
    ASSERT_EQ(s.panel(), "store2group");
    s.game.app().key("back");
    EXPECT_EQ(s.panel(), "store1group");
    EXPECT_TRUE(s.shopOpen());

    s.game.app().key("back");
    s.settleSlides();
    EXPECT_FALSE(s.shopOpen());
    EXPECT_EQ(s.game.currentScene(), opener);
    EXPECT_FALSE(s.game.engine().quitting());
  }
}

TEST(Store, ATopicBoughtOverTheTopicScreenReloadsItsTopics) {
  StoreGame s("600", "3");
  s.game.goTo("scene_topic");
  s.openShop("Get More Topics");
  EXPECT_EQ(s.clicks(), 1);                                     // the topic screen's button
  ASSERT_TRUE(s.game.app().tapNamed("price Sporting heroes"));  // three rows read "500 coins"
  EXPECT_TRUE(s.game.shows("Sporting heroes"));
  EXPECT_TRUE(s.game.shows("This item costs 500 coins"));
  ASSERT_TRUE(s.game.tap("OK, Buy now"));
  EXPECT_EQ(s.updates(), (Strings{"inventories/1/3/23", "inventories/1/2/100"}));
  s.game.reply("inventories/1/3/23", 200, update(3, "23"));
  s.game.reply("inventories/1/2/100", 200, update(2, "100"));
  s.settleSlides();
  EXPECT_FALSE(s.shopOpen());
  EXPECT_EQ(globals.showingquestions, 0);
  EXPECT_EQ(globals.coincount, 100);
  auto* beneath = dynamic_cast<Beneath*>(s.scenes().current());
  ASSERT_TRUE(beneath);
  EXPECT_EQ(beneath->calls, (Strings{"restoreDisplay", "reloadQuestions"}));
}

TEST(Store, PaintBoughtOverTheCanvasReloadsItsColours) {
  StoreGame s("300", "3");
  s.game.goTo("scene_draw");
  s.openShop("More Colors");
  s.buy("250 coins");
  EXPECT_EQ(s.updates(), (Strings{"inventories/1/7/1", "inventories/1/2/50"}));
  s.game.reply("inventories/1/7/1", 200, update(7, "1"));
  s.game.reply("inventories/1/2/50", 200, update(2, "50"));
  s.settleSlides();
  EXPECT_EQ(globals.extrapaint, 1);
  EXPECT_EQ(globals.paintcolors.size(), 18u);
  auto* beneath = dynamic_cast<Beneath*>(s.scenes().current());
  ASSERT_TRUE(beneath);
  EXPECT_EQ(beneath->calls, (Strings{"restoreDisplay", "reloadColors"}));
}

TEST(Store, ClosingOverAnyScreenTellsItWhatToRefresh) {
  struct Case {
    const char* opener;
    const char* button;
    Strings calls;
  };
  const Case cases[] = {
      {"scene_topic", "Get More Topics", {"restoreDisplay", "reloadQuestions"}},
      {"scene_draw", "More Colors", {"restoreDisplay", "reloadColors"}},
      {"scene_other", nullptr, {"restoreDisplay", "setBombCounter 3", "setCoinCounter 150"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.opener);
    StoreGame s("150", "3");
    s.scenes().add("scene_other", [] { return std::make_unique<Beneath>(); });
    s.game.goTo(c.opener);
    if (c.button) {
      s.openShop(c.button);
    } else {
      s.scenes().showOverlay("scene_store");
      s.game.reply("purchases/player/1", 200, purchases({}));
      s.game.advance(platform::SceneManager::overlayInMs + 50);
    }
    ASSERT_TRUE(s.game.tap("Cancel"));
    s.settleSlides();
    auto* beneath = dynamic_cast<Beneath*>(s.scenes().current());
    ASSERT_TRUE(beneath);
    EXPECT_EQ(beneath->calls, c.calls);
  }
}

// The real topic screen beneath: a topic bought there is fetched again and listed. The canvas was
// on screen before it; hidden, it no longer says it draws, so the shop reloads the topics and not
// the colours.
TEST(Store, ATopicBoughtOverTheRealTopicScreenIsListed) {
  RealScreensGame s(600);
  s.enter();
  EXPECT_EQ(globals.drawing, 1);
  s.game.goTo("scene_topic");
  EXPECT_EQ(globals.drawing, 0);
  const json movieStars = {{"id", "1"}, {"name", "Movie stars"}};
  s.game.reply("categories/1", 200, {{"items", {{movieStars}}}});
  s.openShop("Get More Topics");
  EXPECT_EQ(globals.showingquestions, 1);
  EXPECT_EQ(s.rows(), (Strings{"Bombs x 10", "Bombs x 25", "Sporting heroes", "Sci-fi characters",
                               "Comic characters"}));
  ASSERT_TRUE(s.game.tapNamed("price Sporting heroes"));
  ASSERT_TRUE(s.game.tap("OK, Buy now"));
  s.game.reply("inventories/1/3/23", 200, update(3, "23"));
  s.game.reply("inventories/1/2/100", 200, update(2, "100"));
  s.settleSlides();
  EXPECT_FALSE(s.shopOpen());
  EXPECT_EQ(globals.showingquestions, 0);
  EXPECT_EQ(globals.coincount, 100);

  ASSERT_EQ(s.game.made("categories/1").size(), 2u);
  s.game.reply("categories/1", 200,
               {{"items", {{movieStars}, {{{"id", "23"}, {"name", "Sporting heroes"}}}}}});
  EXPECT_EQ(s.topics(), (Strings{"Movie stars", "Sporting heroes"}));
  // The first touch after the shop is swallowed; the next picks the new topic.
  ASSERT_TRUE(s.game.tap("Sporting heroes"));
  EXPECT_EQ(s.game.currentScene(), "scene_topic");
  ASSERT_TRUE(s.game.tap("Sporting heroes"));
  EXPECT_EQ(globals.chosentopic, "23");
  EXPECT_EQ(s.game.currentScene(), "scene_photo");
}

// The real canvas beneath, drawing while the shop is open: its strip is built again when the shop
// closes, with every colour once the server sold the paint and as it was when it did not.
TEST(Store, TheRealCanvasRebuildsItsStripWhenTheShopCloses) {
  for (bool sold : {true, false}) {
    SCOPED_TRACE(sold ? "sold" : "refused");
    RealScreensGame s(300);
    s.enter();
    s.pictureArrives();
    s.tapAt(100, 200);
    ASSERT_TRUE(s.game.tapNamed("arrow-right"));  // "More Colors" lies past the sixth colour
    s.game.advance(900);
    s.openShop("More Colors");
    EXPECT_EQ(globals.drawing, 1);
    EXPECT_EQ(s.rows(), (Strings{"Bombs x 10", "Bombs x 25", "Paint Colors"}));
    s.buy("250 coins");
    if (sold) {
      s.game.reply("inventories/1/7/1", 200, update(7, "1"));
      s.game.reply("inventories/1/2/50", 200, update(2, "50"));
    } else {
      // Someone spent the coins elsewhere: the server refuses, and says what it holds.
      s.game.reply("inventories/1/7/1", 403, refused("not enough coins"));
      s.game.reply("inventories/1/2/50", 403, refused("not enough coins"));
      s.game.reply("inventories/player/1", 200,
                   {{"items", {entry("coins", "120"), entry("bombs", "3"), entry("paint", "0")}}});
      EXPECT_EQ(s.panel(), "store3group");
      ASSERT_TRUE(s.game.tap("Cancel"));
      ASSERT_TRUE(s.game.tap("Cancel"));
    }
    s.settleSlides();
    EXPECT_FALSE(s.shopOpen());
    EXPECT_EQ(globals.coincount, sold ? 50 : 120);
    EXPECT_EQ(globals.paintcolors.size(), sold ? 18u : 6u);
    EXPECT_EQ(s.namedAll("swatch6").size(), 1u);
    EXPECT_EQ(s.namedAll("swatch18").size(), sold ? 1u : 0u);
    EXPECT_EQ(s.namedAll("More Colors").size(), sold ? 0u : 1u);
    // The drawing is back, with its stroke, the brush panel closed as the player left it.
    ASSERT_TRUE(s.canvas());
    EXPECT_TRUE(s.canvas()->visible());
    EXPECT_EQ(s.strokes().size(), 1u);
    EXPECT_FALSE(s.panelShows());
    ASSERT_TRUE(s.game.tapNamed("images/optionsButton.png"));
    EXPECT_EQ(globals.drawing, 0);
  }
}
