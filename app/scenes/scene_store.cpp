// The coin shop: an overlay over the menu, the topic screen or the canvas that sells bomb packs,
// the extra paint and three topics for coins. It is built anew at every opening. A purchase sends
// the item and the coins at once, each as an absolute amount; the server answers both with the
// amounts it now holds, and those are what the game keeps: it never shows a balance the server
// does not hold. Amounts are worked out only from the server's figures: after an answer was lost,
// the inventory is read before the next purchase goes out. When it closes it tells the screen
// beneath what to refresh.
#include <functional>
#include <memory>
#include <string>

#include "api/inventory.h"
#include "api/protocol.h"
#include "globals.h"
#include "log.h"
#include "platform/engine.h"
#include "platform/scene.h"
#include "platform/widgets.h"
#include "play/palette.h"
#include "play/shop.h"
#include "scenes/furniture.h"
#include "scenes/scene_names.h"
#include "scenes/shop_parent.h"

namespace {

using platform::Group;
using platform::Phase;
using platform::Response;
using play::ShopItem;

constexpr double kPanelX = 10, kPanelY = 10, kPanelWidth = 300, kPanelHeight = 460;
// The list sits just inside the panel's border.
constexpr double kListX = kPanelX + 2, kListWidth = kPanelWidth - 4;
// Tall enough for the five rows of the topics' shop (two bomb packs, three topics) in full.
constexpr double kRowHeight = 56, kListY = 60, kListHeight = 5 * kRowHeight;
constexpr double kPriceWidth = 112, kPriceHeight = 40;
// The heading and the panels' messages: a message keeps clear of the panel's border.
constexpr double kTitleSize = 22, kMessageInset = 20;
constexpr double kPanelButtonWidth = 180;

platform::Color shopColor() {
  return platform::Color::rgb(0.88, 0.8, 0.08);
}
platform::Color olive() {
  return platform::Color::rgb(0.39, 0.36, 0.09);
}

// Where the overlay is in its slides: the list's "Cancel" and the close after a purchase act only
// once it has come to rest.
enum class Showing { Opening, Shown, Closing, Closed };

std::optional<api::InventoryUpdate> updateOf(const Response& reply) {
  if (reply.isError) return std::nullopt;
  return api::decodeInventoryUpdate(reply.body).optional();
}

// The item the server gave, into the session state, at the amount it answered with.
void credit(const ShopItem& item, int amount) {
  if (item.pack) {
    globals.bombcount = amount;
  } else if (item.item == quillora::wire::kPaint) {
    globals.extrapaint = 1;
    installExtraColors(globals.paintcolors);
  }
}

class StoreScene final : public platform::Scene {
 public:
  void onFirstLoad() override { scenes().removeHidden(); }

  void create(Group& view, const platform::SceneParams&) override {
    purchase_ = Purchase::None;
    // The margins round the panel show the screen beneath, dimmed: it waits for the shop.
    auto dim = view.insert(
        platform::RectShape::create(0, 0, platform::kContentWidth, platform::kContentHeight));
    dim->setFillColor(platform::Color::rgb(0, 0, 0, 0.35));
    auto panel =
        view.insert(platform::RectShape::create(kPanelX, kPanelY, kPanelWidth, kPanelHeight));
    panel->setFillColor(shopColor());
    panel->setStroke(furniture::ink(), 2);
    panel->setCornerRadius(6);

    notEnough_ = panelGroup(view, "store3group");
    centred(*notEnough_, "You need to buy more coins!", kTitleSize, 120);
    shortfall_ = centred(*notEnough_, "", 16, 185);
    shortfall_->setName("shortfall");
    button(*notEnough_, "Cancel", 250, [this] { cancelConfirm(); });

    confirm_ = panelGroup(view, "store2group");
    title_ = centred(*confirm_, "", 24, 110);
    price_ = centred(*confirm_, "", 18, 170);
    button(
        *confirm_, "OK, Buy now", 240, [this] { buy(); }, true);
    button(*confirm_, "Cancel", 300, [this] { cancelConfirm(); });

    furniture::text(view, "SHOP",
                    {.x = kPanelX,
                     .y = 22,
                     .size = kTitleSize,
                     .wrapWidth = kPanelWidth,
                     .align = platform::Align::Center,
                     .color = olive()});

    list_ = view.insert(Group::create());
    list_->setName("store1group");
    table_ = list_->insert(platform::TableView::create(
        {.x = kListX,
         .y = kListY,
         .width = kListWidth,
         .height = kListHeight,
         .scrolls = false,
         .background = shopColor(),
         .name = "storelist",
         .onRowRender = [this](const platform::TableRow& row, std::size_t, Group& rowView) {
           drawRow(row, rowView);
         }}));
    for (const ShopItem* item : play::bombRows()) addRow(*item);
    button(*list_, "Cancel", kListY + kListHeight + 16, [this] { cancelOverlay(); });
    // The list shows first, the panels stay hidden until a price is touched.
    showOnly(list_);
  }

  void show(Phase phase, const platform::SceneParams&) override {
    globals.showingshop = 1;
    view().toFront();
    if (phase == Phase::Did) {
      showing_ = Showing::Shown;
      return;
    }
    showing_ = Showing::Opening;
    // purchases/{player_id} answers the same records again and nothing reads them: not sent.
    api::fetchPurchaseRecords(
        globals.player_id, bound([this](const Response& reply) { populateQuestionsStore(reply); }));
  }

  void hide(Phase phase) override {
    if (phase == Phase::Will) {
      showing_ = Showing::Closing;
      tellTheScreenBeneath();
      return;
    }
    purchase_ = Purchase::None;
    showing_ = Showing::Closed;
    globals.showingshop = 0;
  }

  void destroy() override {
    list_.reset();
    confirm_.reset();
    notEnough_.reset();
    shortfall_.reset();
    table_.reset();
    title_.reset();
    price_.reset();
    chosen_ = nullptr;
  }

  // The back key does what the "Cancel" showing does: a price's panel goes back to the list, the
  // list closes the shop.
  bool backPressed() override {
    if (list_ && list_->visible())
      cancelOverlay();
    else
      cancelConfirm();
    return true;
  }

 private:
  std::shared_ptr<Group> panelGroup(Group& view, const char* name) {
    auto group = view.insert(Group::create());
    group->setName(name);
    return group;
  }

  std::shared_ptr<platform::Text> centred(Group& group, const std::string& value, double size,
                                          double y) {
    return furniture::text(group, value,
                           {.x = kPanelX + kMessageInset,
                            .y = y,
                            .size = size,
                            .wrapWidth = kPanelWidth - 2 * kMessageInset,
                            .align = platform::Align::Center,
                            .color = olive()});
  }

  // The panels' "Cancel" buttons are silent, and the list's plays the click itself when it may
  // close the shop; "OK, Buy now" clicks as any button does.
  void button(Group& group, const std::string& label, double y, std::function<void()> action,
              bool clicks = false) {
    furniture::gameButton(group, {.label = label,
                                  .x = (platform::kContentWidth - kPanelButtonWidth) / 2,
                                  .y = y,
                                  .width = kPanelButtonWidth,
                                  .onRelease = std::move(action),
                                  .clickSound = clicks});
  }

  // The player is told how far they are from the price, and how coins are won.
  void notEnough(const ShopItem& item) {
    shortfall_->setText(play::shortfallLine(globals.coincount, item.cost));
    showOnly(notEnough_);
  }

  void showOnly(const std::shared_ptr<Group>& panel) {
    for (const auto* group : {&list_, &confirm_, &notEnough_})
      (*group)->setVisible(*group == panel);
  }

  void addRow(const ShopItem& item) {
    table_->insertRow({.height = kRowHeight,
                       .fields = {{"type", "local"},
                                  {"id", item.id},
                                  {"cost", std::to_string(item.cost)},
                                  {"linetext", item.linetext}},
                       .background = platform::Color::white()});
  }

  void drawRow(const platform::TableRow& row, Group& rowView) {
    auto label = furniture::text(
        rowView, row.fields.at("linetext"),
        {.x = 12, .y = kRowHeight / 2, .size = 16, .color = platform::Color::black()});
    label->setAnchor(0, 0.5);
    auto gap = rowView.insert(platform::RectShape::create(0, kRowHeight - 2, kListWidth, 2));
    gap->setFillColor(shopColor());
    const ShopItem* item = play::findShopItem(row.fields.at("id"));
    if (!item) return;
    auto price = furniture::gameButton(rowView, {.label = play::priceLabel(item->cost),
                                                 .x = kListWidth - 8 - kPriceWidth,
                                                 .y = (kRowHeight - 2 - kPriceHeight) / 2,
                                                 .width = kPriceWidth,
                                                 .height = kPriceHeight,
                                                 .fontSize = 15,
                                                 .onRelease = [this, item] { onRowTouch(*item); },
                                                 .clickSound = false});
    price->setName(std::string("price ") + item->id);
  }

  // The purchases reply: the rows the player may still buy here.
  void populateQuestionsStore(const Response& reply) {
    if (reply.isError) return;
    auto purchases = api::decodePurchases(reply.body);
    if (!purchases) return;
    const bool forTopics = globals.showingquestions == 1;
    const auto later =
        play::laterRows(forTopics, globals.extrapaint, play::ownedTopics(*purchases));
    for (const ShopItem* item : later.rows) addRow(*item);
    if (later.allTopicsOwned) {
      furniture::text(*list_, "You already have all the topics.",
                      {.x = kPanelX,
                       .y = kListY + static_cast<double>(table_->rowCount()) * kRowHeight + 14,
                       .size = 18,
                       .wrapWidth = kPanelWidth,
                       .align = platform::Align::Center,
                       .color = olive()});
    }
  }

  void onRowTouch(const ShopItem& item) {
    if (!play::canAfford(globals.coincount, item.cost)) return notEnough(item);
    chosen_ = &item;
    title_->setText(item.linetext);
    price_->setText(play::priceLine(item.cost));
    showOnly(confirm_);
  }

  // "OK, Buy now": the amounts are worked out from the server's figures, so after an answer was
  // lost those are read again first. Should they not come, nothing goes out.
  void buy() {
    if (purchase_ != Purchase::None || !chosen_) return;
    purchase_ = Purchase::Reading;
    inventory::whenKnown(bound([this](bool known) { figuresKnown(known); }));
  }

  void figuresKnown(bool known) {
    if (purchase_ != Purchase::Reading) return;  // "Cancel" came first
    purchase_ = Purchase::None;
    if (!known) return showOnly(list_);
    if (!play::canAfford(globals.coincount, chosen_->cost)) return notEnough(*chosen_);
    purchase_ = Purchase::Sending;
    send(*chosen_);
  }

  // Both requests go at once, each with an absolute amount, so the order in which the server takes
  // them does not matter. Their answers update the session state whenever they come, also after
  // the shop has closed; the shop itself acts once both are in. Until then no second pair goes
  // out, even after "Cancel": amounts worked out from figures the server has since changed would
  // buy nothing, or pay for something it then refuses.
  void send(const ShopItem& item) {
    auto replies = std::make_shared<play::PurchaseReplies>(item);
    std::function<void()> settle = bound([this, replies] { settled(*replies); });
    auto done = [replies, settle] {
      if (!replies->settled()) return;
      if (!replies->inDoubt()) return settle();
      // The server did not say everything: its inventory does, now or before the next amount.
      inventory::markInDoubt();
      inventory::whenKnown([replies, settle](bool known) {
        if (!known) globals.coincount = replies->balanceWithout(globals.coincount);
        settle();
      });
    };
    api::updateInventory(globals.player_id, item.item, play::itemValue(item, globals.bombcount),
                         [replies, done](const Response& reply) {
                           const bool heard = !reply.isError && api::decodeObject(reply.body);
                           replies->itemAnswered(updateOf(reply), heard);
                           if (auto amount = replies->itemAmount())
                             credit(replies->item(), *amount);
                           else
                             logLine(std::string("not sold: ") + replies->item().linetext);
                           done();
                         });
    api::updateInventory(globals.player_id, quillora::wire::kCoins,
                         play::coinsAfter(globals.coincount, item.cost),
                         [replies, done](const Response& reply) {
                           replies->coinsAnswered(updateOf(reply));
                           if (auto balance = replies->balance()) globals.coincount = *balance;
                           done();
                         });
  }

  // Sold: the shop closes (once at rest). Refused for want of coins: the player is told. Anything
  // else: back to the list.
  void settled(const play::PurchaseReplies& replies) {
    purchase_ = Purchase::None;
    if (replies.refused() && !play::canAfford(globals.coincount, replies.item().cost))
      return notEnough(replies.item());
    showOnly(list_);
    if (replies.granted()) cancelOverlay();
  }

  void cancelOverlay() {
    if (showing_ != Showing::Shown) return;
    furniture::playSound("clickSound");
    scenes().hideOverlay();
  }

  // A purchase still waiting for the figures is given up; one whose requests are out goes on.
  void cancelConfirm() {
    if (purchase_ == Purchase::Reading) purchase_ = Purchase::None;
    showOnly(list_);
  }

  void tellTheScreenBeneath() {
    auto* beneath = dynamic_cast<ShopParent*>(parent());
    if (beneath) beneath->restoreDisplay();
    if (globals.drawing == 1) {
      if (beneath) beneath->reloadColors();
    } else if (globals.showingquestions == 1) {
      globals.showingquestions = 0;
      if (beneath) beneath->reloadQuestions();
    } else if (beneath) {
      beneath->setBombCounter(globals.bombcount);
      // Before the first inventory reply there is no balance to show.
      if (globals.coincount) beneath->setCoinCounter(*globals.coincount);
    }
  }

  // State of this opening.
  Showing showing_ = Showing::Closed;
  // A purchase waits for the inventory before it sends, then for its two answers; meanwhile
  // "OK, Buy now" starts no other.
  enum class Purchase { None, Reading, Sending };
  Purchase purchase_ = Purchase::None;
  const ShopItem* chosen_ = nullptr;

  // The view's parts, from create to destroy.
  std::shared_ptr<Group> list_, confirm_, notEnough_;
  std::shared_ptr<platform::TableView> table_;
  std::shared_ptr<platform::Text> title_, price_, shortfall_;
};

}  // namespace

QUILLORA_SCENE(scene::store, StoreScene);
