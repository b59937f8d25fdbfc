// quillora-demo: a small tour of the engine until the game exists. Three screens: shapes and
// buttons, a table, and a canvas to draw on; an alert and a sliding overlay.
#include <cstdio>
#include <exception>

#include "platform/canvas.h"
#include "platform/display.h"
#include "platform/engine.h"
#include "platform/widgets.h"

using namespace platform;

namespace {

const Color paper = Color::rgb(0.98, 0.95, 0.88);
const Color ink = Color::rgb(0.2, 0.18, 0.15);
const Color accent = Color::rgb(0.9, 0.42, 0.2);

// Three of the screens call this before inserting anything else, because later insertions lie
// above earlier ones. The paper fill goes in before the image for the same reason, so it shows
// wherever the image does not cover it.
void background(Group& view) {
  auto bg = RectShape::create(0, 0, kContentWidth, kContentHeight);
  bg->setFillColor(paper);
  view.insert(bg);
  auto image = Image::create(engine().files(), "images/mainbg1.png", Folder::Resource,
                             kContentWidth, kContentHeight);
  view.insert(image);
}

// The label is both the caption and the button's name, so two buttons with one label also share a
// name. The callback is moved into a wrapper that drops the touch event, so callers pass a plain
// function.
std::shared_ptr<Button> gameButton(Group& view, double x, double y, const std::string& label,
                                   std::function<void()> onRelease, double width = 200) {
  auto button = Button::create(
      engine().files(), {.x = x,
                         .y = y,
                         .width = width,
                         .height = 44,
                         .defaultFile = "images/gamebutton-off-s.png",
                         .overFile = "images/gamebutton-on-s.png",
                         .label = label,
                         .font = "Montserrat-Regular",
                         .fontSize = 18,
                         .name = label,
                         .onEvent = nullptr,
                         .onRelease = [fn = std::move(onRelease)](const TouchEvent&) { fn(); }});
  view.insert(button);
  return button;
}

// The text wraps at the full content width and starts at x 0, so centring it within that width
// centres it on the screen.
std::shared_ptr<Text> title(Group& view, const std::string& text) {
  auto label = Text::create(text, {.font = "Montserrat-Regular",
                                   .size = 24,
                                   .color = ink,
                                   .wrapWidth = kContentWidth,
                                   .align = Align::Center});
  label->setPosition(0, 24);
  return view.insert(label);
}

class HomeScene final : public Scene {
 public:
  void create(Group& view, const SceneParams&) override {
    background(view);
    title(view, "Quillora engine demo");
    view.insert(Circle::create(70, 120, 26, accent));
    auto square = view.insert(RectShape::create(130, 94, 52, 52));
    square->setFillColor(Color::rgb(0.3, 0.55, 0.8));
    square->setCornerRadius(10);
    view.insert(Line::create({{210, 140}, {235, 100}, {260, 140}}, 6, ink));
    // 200 is gameButton's default width, so the two must change together. A content width of 320
    // would give 60. The rows below step by 56: a 44 high button and a gap of 12.
    const double left = (kContentWidth - 200) / 2;
    gameButton(view, left, 190, "Table", [this] { scenes().gotoScene("demo_table"); });
    gameButton(view, left, 246, "Draw", [this] { scenes().gotoScene("demo_draw"); });
    gameButton(view, left, 302, "Alert", [] {
      // show takes a callback for the answer instead of returning it. The callback captures
      // nothing from the scene, so it does not depend on the scene still being there.
      engine().alerts().show("Hello", "Alerts never block the loop.", {"Cancel", "OK"},
                             [](int index) { std::printf("alert answered: %d\n", index); });
    });
    gameButton(view, left, 358, "Overlay", [this] { scenes().showOverlay("demo_overlay"); });
  }
};

class TableScene final : public Scene {
 public:
  void create(Group& view, const SceneParams&) override {
    background(view);
    title(view, "A table");
    auto table = TableView::create({.x = 10,
                                    .y = 70,
                                    .width = 300,
                                    .height = 330,
                                    .background = Color::white(),
                                    .name = "demo table",
                                    .onRowRender =
                                        [](const TableRow& row, std::size_t, Group& rowView) {
                                          // The text goes into the row's own group, so its
                                          // position counts from the row and not from the screen.
                                          // The key must match the one insertRow is given below.
                                          auto text = Text::create(row.fields.at("linetext"),
                                                                   {.font = "Montserrat-Regular",
                                                                    .size = 16,
                                                                    .color = ink,
                                                                    .wrapWidth = std::nullopt});
                                          text->setPosition(12, 18);
                                          rowView.insert(text);
                                        },
                                    .onRowTouch =
                                        [](const RowTouchEvent& e) {
                                          std::printf("row %zu: %s\n", e.index, toString(e.phase));
                                        }});
    // Thirty rows of 56 make 1680, far more than the table's height of 330, so under six fit at
    // once. Odd rows are white and even ones tinted.
    for (int i = 1; i <= 30; ++i) {
      table->insertRow({.height = 56,
                        .fields = {{"linetext", "Row " + std::to_string(i)}},
                        .background = i % 2 ? Color::white() : Color::rgb(0.95, 0.93, 0.9)});
    }
    view.insert(table);
    gameButton(view, 60, 420, "Back", [this] { scenes().gotoScene("demo_home"); });
  }
  // Returning true tells the key handler in main that the press was taken, so the platform default
  // does not follow.
  bool backPressed() override {
    scenes().gotoScene("demo_home");
    return true;
  }
};

class DrawScene final : public Scene {
 public:
  void create(Group& view, const SceneParams&) override {
    background(view);
    title(view, "Draw here");
    // The sheet and the canvas area share this rectangle, so strokes are taken exactly where the
    // white sheet lies.
    const Rect sheetRect{10, 70, 300, 330};
    auto sheet = RectShape::create(sheetRect.x, sheetRect.y, sheetRect.width, sheetRect.height);
    sheet->setFillColor(Color::white());
    // The sheet hears the touches (it keeps them once they began on it); the canvas above it
    // turns those inside its area into strokes.
    sheet->addTouchListener([this](const TouchEvent& e) {
      // canvas_ is read when a touch comes, not when the listener is added, so it can be set a few
      // lines further down.
      canvas_->touch(e);
      return true;
    });
    view.insert(sheet);
    canvas_ = view.insert(Canvas::create());
    canvas_->setArea(sheetRect);
    canvas_->setColor(accent);
    canvas_->setLineWidth(6);
    // Three buttons of 96 with gaps of 6 start at 10, 112 and 214 and end at 310, the sheet's
    // right edge.
    gameButton(
        view, 10, 420, "Back", [this] { scenes().gotoScene("demo_home"); }, 96);
    gameButton(
        view, 112, 420, "Undo", [this] { canvas_->undo(); }, 96);
    gameButton(
        view, 214, 420, "Erase", [this] { canvas_->erase(); }, 96);
  }
  bool backPressed() override {
    scenes().gotoScene("demo_home");
    return true;
  }

 private:
  // Null until create has run; held here as well as inserted in the view, because the sheet's
  // listener and the Undo and Erase buttons reach it through the scene.
  std::shared_ptr<Canvas> canvas_;
};

class OverlayScene final : public Scene {
 public:
  // No background is drawn, so the panel covers only its own rectangle. Close hides the overlay
  // and does not go to another scene.
  void create(Group& view, const SceneParams&) override {
    auto panel = RectShape::create(10, 10, 300, 460);
    panel->setFillColor(Color::rgb(0.88, 0.8, 0.08));
    view.insert(panel);
    title(view, "An overlay");
    gameButton(view, 60, 400, "Close", [this] { scenes().hideOverlay(); });
  }
};

// The names must match the strings given to gotoScene and showOverlay above.
QUILLORA_SCENE("demo_home", HomeScene);
QUILLORA_SCENE("demo_table", TableScene);
QUILLORA_SCENE("demo_draw", DrawScene);
QUILLORA_SCENE("demo_overlay", OverlayScene);

}  // namespace

int main(int argc, char** argv) {
  // Unbuffered, so the lines printed by the alert and the table come out at once, even into a
  // pipe.
  std::setvbuf(stdout, nullptr, _IONBF, 0);
  std::string error;
  EngineOptions options = parseOptions(argc, argv, error);
  // An empty error means the options were accepted. Bad options exit with 2, an exception with 1,
  // and otherwise the result of run() is the exit status.
  if (!error.empty()) {
    std::fprintf(stderr, "quillora-demo: %s\n", error.c_str());
    return 2;
  }
  try {
    // Built inside the try, so an exception while the engine starts is reported like one thrown
    // while it runs.
    Engine engine(options);
    // The back key: a screen's own handler, else the platform default (quit).
    // On "up" the answer is the one given on "down", so the default (quit) follows a press that
    // no screen took.
    bool backTaken = false;
    // Both captures are locals of this block, and run() returns before either goes out of scope.
    engine.setKeyHandler([&engine, &backTaken](const KeyEvent& e) {
      if (e.name != "back") return true;
      if (e.phase == "down") {
        Scene* scene = engine.scenes().current();
        // The scene is asked only if there is one and no overlay is open; otherwise backTaken
        // becomes false. It is set anew on each "down", so an earlier answer never carries over to
        // the next press.
        backTaken = scene && !engine.scenes().overlayOpen() && scene->backPressed();
      }
      return backTaken;
    });
    engine.scenes().gotoScene("demo_home");
    return engine.run();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "quillora-demo: %s\n", e.what());
    return 1;
  }
}
