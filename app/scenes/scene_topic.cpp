// The first step of a new game: the topics this player may play, exactly as the server lists them
// for the player. A quick tap keeps the topic's id in `chosentopic` for the opponent screens and
// moves on to the photo; "Get More Topics" opens the coin shop on its topics, and the shop asks
// for the list again when it closes, so a topic bought there shows up at once.
#include <string>

#include "api/protocol.h"
#include "api/records.h"
#include "banner/banner.h"
#include "globals.h"
#include "platform/scene.h"
#include "platform/widgets.h"
#include "scenes/furniture.h"
#include "scenes/scene_names.h"
#include "scenes/shop_parent.h"

namespace {

using platform::Group;
using platform::Phase;
using platform::Response;
using platform::TableRow;

constexpr double kListWidth = 300, kListTop = 92, kListHeight = 280, kRowHeight = 56;
constexpr double kCardInset = 4, kLabelInset = 16;
constexpr double kLabelWidth = kListWidth - 2 * kLabelInset;
constexpr double kButtonTop = 380;  // clear of the banner 50 points above the bottom

// The name cut after `keep` bytes, never inside a UTF-8 character, with an ellipsis.
std::string cutAt(const std::string& text, std::size_t keep) {
  while (keep > 0 && (static_cast<unsigned char>(text[keep]) & 0xC0) == 0x80) --keep;
  return text.substr(0, keep) + "…";
}

// A topic name from the server stays inside its row whatever its length: smaller type first,
// then the end cut off. Two lines at the smallest size hold far fewer characters than
// kMostShown, so an absurdly long name costs no more than a few short layouts.
constexpr std::size_t kMostShown = 160;
std::shared_ptr<platform::Text> rowLabel(Group& rowView, const std::string& name) {
  auto label = furniture::text(rowView, name.size() > kMostShown ? cutAt(name, kMostShown) : name,
                               {.x = kLabelInset, .size = 18, .wrapWidth = kLabelWidth});
  const double room = kRowHeight - 2 * kCardInset - 4;
  for (double size = 17; label->height() > room && size >= 12; --size) {
    auto style = label->style();
    style.size = size;
    label->setStyle(style);
  }
  const std::string shown = label->text();
  for (std::size_t keep = shown.size() / 2; label->height() > room && keep > 0; keep /= 2)
    label->setText(cutAt(shown, keep));
  return label;
}

class TopicScene final : public platform::Scene, public ShopParent {
 public:
  void onFirstLoad() override { scenes().removeHidden(); }

  void create(Group& view, const platform::SceneParams&) override {
    furniture::page(view, "Choose a topic", 50, 22);
    list_ = view.insert(platform::TableView::create(
        {.x = (platform::kContentWidth - kListWidth) / 2,
         .y = kListTop,
         .width = kListWidth,
         .height = kListHeight,
         .name = "topics",
         .onRowRender = [](const TableRow& row, std::size_t,
                           Group& rowView) { drawRow(row, rowView); },
         .onRowTouch = [this](const platform::RowTouchEvent& event) { rowTouched(event); }}));
    furniture::gameButton(view, {.label = "Get More Topics",
                                 .x = (platform::kContentWidth - 200) / 2,
                                 .y = kButtonTop,
                                 .width = 200,
                                 .fontSize = 16,
                                 .onRelease = [this] { getMoreTopics(); },
                                 .clickSound = false});  // only when the shop opens
    listed_ = false;
    banner::show(view);
  }

  // The list is asked for with a new view. Once the server's list is in, showing the screen again
  // asks nothing; while it is not (the last request failed), every showing asks again.
  void show(Phase phase, const platform::SceneParams&) override {
    if (phase == Phase::Did) return banner::reshow();
    if (!listed_) loadTopics();
  }

  void hide(Phase) override { banner::hide(); }

  void destroy() override { list_.reset(); }

  bool backPressed() override {
    scenes().gotoScene(scene::menu);
    return true;
  }

  // The coin shop has closed over this screen having offered topics.
  void reloadQuestions() override {
    // The touch that closed the shop must not also pick the topic lying beneath it.
    suppressNextTouch_ = true;
    loadTopics();
  }

 private:
  // Of several requests on their way, only the latest of this visit may fill the list.
  void loadTopics() {
    api::fetchCategories(globals.player_id,
                         latest(topicsLoad_, [this](const Response& reply) { fillList(reply); }));
  }

  // Only a list of groups replaces the rows: after a reply that failed or is not one, the rows
  // stay as they were (none on a new view), the buttons still work, and the next showing asks
  // again.
  void fillList(const Response& reply) {
    const auto topics = reply.isError ? std::nullopt : api::decodeCategories(reply.body);
    listed_ = topics.has_value();
    if (!topics) return;
    list_->deleteAllRows();
    for (const api::Category& topic : *topics)
      list_->insertRow(
          {.height = kRowHeight, .fields = {{"linetext", topic.name}, {"id", topic.id}}});
  }

  static void drawRow(const TableRow& row, Group& rowView) {
    auto card = rowView.insert(platform::RectShape::create(
        kCardInset, kCardInset, kListWidth - 2 * kCardInset, kRowHeight - 2 * kCardInset));
    card->setFillColor(platform::Color::rgb(1, 1, 1, 0.55));
    card->setStroke(platform::Color::rgb(0.22, 0.18, 0.14, 0.35), 1);
    card->setCornerRadius(10);
    auto label = rowLabel(rowView, row.fields.at("linetext"));
    label->setY((kRowHeight - label->height()) / 2);
  }

  void rowTouched(const platform::RowTouchEvent& event) {
    const bool picks = event.phase == platform::RowPhase::Tap && !suppressNextTouch_;
    suppressNextTouch_ = false;  // whatever the touch was, only one is swallowed
    if (!picks) return;
    globals.chosentopic = event.row.fields.at("id");
    scenes().gotoScene(scene::photo);
  }

  void getMoreTopics() {
    if (globals.showingshop != 0) return;
    furniture::playSound("clickSound");
    globals.showingquestions = 1;  // the shop offers topics and reloads them when it closes
    scenes().showOverlay(scene::store);
  }

  // Module state: lives for the run, beyond the view.
  bool suppressNextTouch_ = false;
  Latest topicsLoad_;

  // The view's parts, from create to destroy.
  std::shared_ptr<platform::TableView> list_;
  bool listed_ = false;  // the rows are the server's latest list
};

}  // namespace

QUILLORA_SCENE(scene::topic, TopicScene);
