// The display tree as JSON, and finding objects by the text they show.
#include "platform/canvas.h"
#include "platform/ui_tree.h"
#include "platform/widgets.h"

namespace platform {

namespace {

nlohmann::json node(const DisplayObject& o) {
  const Rect r = o.contentBounds();
  nlohmann::json j = {{"kind", o.kind()},
                      {"rect", {{"x", r.x}, {"y", r.y}, {"width", r.width}, {"height", r.height}}},
                      {"visible", o.visible()}};
  if (!o.name().empty()) j["name"] = o.name();
  if (const auto* t = dynamic_cast<const Text*>(&o)) j["text"] = t->text();
  if (const auto* b = dynamic_cast<const Button*>(&o)) j["label"] = b->label();
  if (const auto* tb = dynamic_cast<const TextBox*>(&o)) j["text"] = tb->text();
  if (const auto* img = dynamic_cast<const Image*>(&o)) j["file"] = img->fileName();
  const auto* g = dynamic_cast<const Group*>(&o);
  // Widgets are leaves: their parts are theirs.
  if (g && std::string_view(o.kind()) == "group") {
    nlohmann::json kids = nlohmann::json::array();
    for (const auto& c : g->children()) kids.push_back(node(*c));
    j["children"] = std::move(kids);
  } else if (const auto* table = dynamic_cast<const TableView*>(&o)) {
    nlohmann::json rows = nlohmann::json::array();
    // The rows drawn: those in view, and a screenful or so around them.
    for (std::size_t i = 0; i < table->rowCount(); ++i)
      if (table->rowShown(i)) rows.push_back(node(const_cast<TableView*>(table)->rowView(i)));
    j["children"] = std::move(rows);
  } else if (const auto* canvas = dynamic_cast<const Canvas*>(&o); canvas && canvas->picture()) {
    j["children"] = nlohmann::json::array({node(*canvas->picture())});
  } else if (const auto* sv = dynamic_cast<const ScrollView*>(&o)) {
    j["children"] = nlohmann::json::array({node(const_cast<ScrollView*>(sv)->content())});
  }
  return j;
}

// Front to back, skipping what is hidden or clipped away; `match` decides, `out` collects.
template <class Match>
void collect(DisplayObject& o, const Match& match, std::optional<Rect> visibleArea,
             std::vector<DisplayObject*>& out, bool firstOnly) {
  // A hidden or fully transparent object takes its whole subtree out of the search.
  if (!o.visible() || o.alpha() <= 0) return;
  Rect bounds = o.contentBounds();
  // Being partly on screen is enough to be found; only an empty overlap rules an object out, and
  // its children with it.
  if (visibleArea) bounds = bounds.intersection(*visibleArea);
  if (bounds.empty()) return;
  // A match ends the descent, so nothing inside a matching object is reported separately.
  if (match(o)) {
    out.push_back(&o);
    return;
  }
  // A canvas answers for the picture beneath its strokes too, which is not one of its children:
  // a script can wait for it to arrive.
  if (const auto* canvas = dynamic_cast<const Canvas*>(&o);
      canvas && canvas->picture() && match(*canvas->picture())) {
    out.push_back(canvas->picture().get());
    return;
  }
  // A widget with a text (button, text box) answers for its parts.
  auto* g = dynamic_cast<Group*>(&o);
  // This holds for searches by name too: the parts of a button with a label are not looked at.
  if (!g || !shownText(o).empty()) return;
  const auto& kids = g->children();
  // Later children are drawn over earlier ones, so going backwards finds the frontmost match
  // first.
  for (auto it = kids.rbegin(); it != kids.rend(); ++it) {
    collect(**it, match, visibleArea, out, firstOnly);
    if (firstOnly && !out.empty()) return;
  }
}

const Rect kScreen{0, 0, kContentWidth, kContentHeight};

// The matcher keeps only a view of `text`, so the caller's string must outlive the search. Objects
// that show no text never match, not even an empty `text`; with `contains`, an empty `text`
// matches whatever shows some.
auto textMatch(std::string_view text, bool contains) {
  return [text, contains](const DisplayObject& o) {
    const std::string shown = shownText(o);
    if (shown.empty()) return false;
    return contains ? shown.find(text) != std::string::npos : shown == text;
  };
}

auto nameMatch(std::string_view name) {
  return [name](const DisplayObject& o) { return o.name() == name; };
}

}  // namespace

// An empty result also tells collect() that it may look inside a group.
std::string shownText(const DisplayObject& object) {
  if (const auto* t = dynamic_cast<const Text*>(&object)) return t->text();
  if (const auto* b = dynamic_cast<const Button*>(&object)) return b->label();
  if (const auto* tb = dynamic_cast<const TextBox*>(&object)) return tb->text();
  return "";
}

// Unlike the searches below, this includes hidden and off-screen objects.
nlohmann::json dumpTree(const Stage& stage) {
  return node(stage.root());
}

// Returns the frontmost match or null. The pointer does not keep the object alive, so it is good
// only while something else, such as the tree, holds it.
DisplayObject* findByText(Stage& stage, std::string_view text, bool contains) {
  std::vector<DisplayObject*> found;
  collect(stage.root(), textMatch(text, contains), kScreen, found, true);
  return found.empty() ? nullptr : found.front();
}

// Results come front to back, and are empty when nothing matches.
std::vector<DisplayObject*> findAllByText(Stage& stage, std::string_view text, bool contains) {
  std::vector<DisplayObject*> found;
  collect(stage.root(), textMatch(text, contains), kScreen, found, false);
  return found;
}

DisplayObject* findByName(Stage& stage, std::string_view name) {
  std::vector<DisplayObject*> found;
  collect(stage.root(), nameMatch(name), kScreen, found, true);
  return found.empty() ? nullptr : found.front();
}

std::vector<DisplayObject*> findAllByName(Stage& stage, std::string_view name) {
  std::vector<DisplayObject*> found;
  collect(stage.root(), nameMatch(name), kScreen, found, false);
  return found;
}

}  // namespace platform
