/*
 * Builds the parts that the entry-list screens and the text pages share, and runs what those pages
 * do when made, shown and left. A page's create draws the common frame, adds its own list or
 * button and ends with the banner. A touch on a row goes through the list's callback to the page,
 * which looks the id up among its own entries and goes to that entry's scene. The text box sits on
 * the stage's top layer instead of in the page's view, so the text page opens and closes it itself
 * as it is shown and hidden.
 */
#include "scenes/info_pages.h"

#include "banner/banner.h"
#include "globals.h"
#include "platform/engine.h"
#include "scenes/furniture.h"
#include "scenes/scene_names.h"

namespace info {

namespace {

// Three rows take 168 of the 200 points; a fourth would end at 224, past the height of a list that
// does not scroll.
constexpr double kListWidth = 300, kListHeight = 200, kRowHeight = 56;
constexpr double kBoxWidth = 280, kBoxHeight = 240;

void drawEntry(const platform::TableRow& row, platform::Group& view,
               const std::function<void(const std::string&)>& onTouch) {
  // The whole row takes the touch, margins included; the card on it is only what shows.
  auto area = view.insert(platform::RectShape::create(0, 0, kListWidth, kRowHeight));
  area->setFillColor(std::nullopt);
  // A copy, because the listener below runs long after `row` has gone out of reach.
  const std::string id = row.fields.at("id");
  area->addTouchListener([id, onTouch](const platform::TouchEvent& event) {
    if (event.phase == platform::TouchPhase::Began && onTouch) onTouch(id);
    return true;
  });
  auto card = view.insert(platform::RectShape::create(4, 4, kListWidth - 8, kRowHeight - 8));
  card->setFillColor(platform::Color::rgb(1, 1, 1, 0.55));
  card->setStroke(platform::Color::rgb(0.22, 0.18, 0.14, 0.35), 1);
  card->setCornerRadius(10);

  auto label = furniture::text(view, row.fields.at("linetext"),
                               {.size = 18,
                                .wrapWidth = kListWidth,
                                .align = platform::Align::Center,
                                .color = platform::Color::black()});
  // Placed by its measured height, so a label that wraps stays in the middle: one 40 points high
  // starts at 8.
  label->setY((kRowHeight - label->height()) / 2);
}

}  // namespace

// Between the menu button (right edge at 37) and the share button (left edge at 276), with room
// to spare on both sides: a longer title ("Terms and Conditions") is set a little smaller
// rather than run up against a button.
constexpr double kTitleRoom = 320 - 2 * (320 - 276 + 10);

std::shared_ptr<platform::Text> title(platform::Group& view, const std::string& text) {
  // Tries 20, 19, 18, 17 and 16 points and stops at the first that fits kTitleRoom, which is 320 -
  // 2 * 54 = 212. If none fits, the loop ends with 15, which is used without being measured.
  double size = 20;
  for (; size > 15; --size) {
    auto probe = furniture::text(view, text, {.size = size});  // one line, as wide as it is
    const double width = probe->width();
    // Each probe is taken out before the next try, or it would stay on the screen with the title.
    probe->removeSelf();
    if (width <= kTitleRoom) break;
  }
  return furniture::text(view, text,
                         {.y = 14 + (20 - size) / 2,  // on the same middle line
                          .size = size,
                          .wrapWidth = platform::kContentWidth,
                          .align = platform::Align::Center});
}

std::shared_ptr<platform::TableView> entryList(platform::Group& view,
                                               const std::vector<Entry>& entries,
                                               std::function<void(const std::string&)> onTouch) {
  platform::TableViewOptions options;
  options.x = (platform::kContentWidth - kListWidth) / 2;
  options.y = 60;
  options.width = kListWidth;
  options.height = kListHeight;
  options.scrolls = false;
  options.name = "entries";
  options.onRowRender = [onTouch](const platform::TableRow& row, std::size_t,
                                  platform::Group& rowView) { drawEntry(row, rowView, onTouch); };
  auto list = view.insert(platform::TableView::create(std::move(options)));
  // Where an entry leads is not put in the row; the caller finds it by the id. drawEntry reads
  // both fields by these exact names, so a key changed here must change there too.
  for (const Entry& entry : entries)
    list->insertRow(
        {.height = kRowHeight, .fields = {{"id", entry.id}, {"linetext", entry.linetext}}});
  return list;
}

// The caller must keep the returned pointer and give it to closeTextBox, since removing the page's
// view does not remove the box.
std::shared_ptr<platform::TextBox> openTextBox(const std::string& text) {
  platform::TextBoxOptions options;
  options.x = (platform::kContentWidth - kBoxWidth) / 2;
  options.y = (platform::kContentHeight - kBoxHeight) / 2;
  options.width = kBoxWidth;
  options.height = kBoxHeight;
  options.text = text;
  options.font = "system";
  options.fontSize = 19;
  options.textColor = platform::Color::black();
  options.background = platform::Color::white();
  options.name = "textBox";
  return platform::engine().stage().top().insert(platform::TextBox::create(std::move(options)));
}

// Clears the caller's pointer as well, so a second call, or one before any box was opened, does
// nothing.
void closeTextBox(std::shared_ptr<platform::TextBox>& box) {
  if (!box) return;
  box->removeSelf();
  box.reset();
}

void InfoPage::onFirstLoad() {
  globals.insession.reset();
  scenes().removeHidden();
}

// Has to come first in a page's create, because the background would cover whatever was added
// before it.
void InfoPage::frame(platform::Group& view) {
  furniture::background(view);
  furniture::menuButton(view);
  furniture::shareButton(view);
  title(view, title_);
}

void InfoPage::show(platform::Phase phase, const platform::SceneParams&) {
  if (phase == platform::Phase::Did) banner::reshow();
}

// Does not look at the phase, so the banner is gone from the first step of leaving, whereas show
// waits for Did to bring it back.
void InfoPage::hide(platform::Phase) {
  banner::hide();
}

EntryPage::EntryPage(std::string title, std::vector<Entry> entries)
    : InfoPage(std::move(title)), entries_(std::move(entries)) {}

void EntryPage::create(platform::Group& view, const platform::SceneParams&) {
  frame(view);
  entryList(view, entries_, [this](const std::string& id) {
    // The loop does not stop at a match, so ids must be unique within a page; an id that matches
    // nothing leads nowhere.
    for (const Entry& entry : entries_)
      if (entry.id == id) scenes().gotoScene(entry.scene);
  });
  banner::show(view);
}

bool EntryPage::backPressed() {
  scenes().gotoScene(scene::menu);
  return true;
}

TextPage::TextPage(std::string title, std::function<std::string()> text)
    : InfoPage(std::move(title)), text_(std::move(text)) {}

void TextPage::create(platform::Group& view, const platform::SceneParams&) {
  frame(view);
  furniture::gameButton(view, {.label = "Back", .y = 374, .onRelease = [this] {
                                 scenes().gotoScene(scene::settings);
                               }});
  banner::show(view);
}

void TextPage::show(platform::Phase phase, const platform::SceneParams& params) {
  InfoPage::show(phase, params);
  if (phase != platform::Phase::Did) return;
  // Closing first means that a second Did with no hide between cannot leave an earlier box on the
  // stage with nothing pointing to it.
  closeTextBox(box_);
  box_ = openTextBox(text_());
}

void TextPage::hide(platform::Phase phase) {
  InfoPage::hide(phase);
  if (phase == platform::Phase::Did) closeTextBox(box_);
}

bool TextPage::backPressed() {
  scenes().gotoScene(scene::settings);
  return true;
}

}  // namespace info
