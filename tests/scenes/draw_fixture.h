// The drawing canvas entered as a signed-in player in a game session with Bea (id "7"), with the
// screens it leads to recorded and a coin shop that tells it when it closes; helpers touch the
// screen as a finger does and read the canvas's strokes.
#pragma once

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "platform/canvas.h"
#include "platform/render.h"
#include "play/palette.h"
#include "scenes/shop_parent.h"
#include "turn_fixture.h"

namespace drawtest {

using namespace turntest;
using platform::Point;
using platform::TouchPhase;
using Points = std::vector<Point>;

inline const std::string kPicture = "uploads/7/me.jpg";
inline const platform::Color kWhite = platform::Color::white();

// A 640 x 640 JPEG of one colour: the opponent's picture.
inline std::string pictureBytes(platform::Color color) {
  auto square = platform::Group::create();
  square->insert(platform::RectShape::create(0, 0, 320, 320))->setFillColor(color);
  // Each test runs in a process of its own, side by side: the file is the process's own.
  const auto file = std::filesystem::path(testing::TempDir()) /
                    ("quillora_draw_picture_" + std::to_string(::getpid()) + ".jpg");
  EXPECT_TRUE(platform::capture(*square, file, 2));
  std::ifstream in(file, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), {});
  std::filesystem::remove(file);
  return bytes;
}

// The coin shop as it closes: it tells the screen beneath, and may have sold the paint first.
class ShopStandIn : public platform::Scene {
 public:
  explicit ShopStandIn(bool* sellPaint) : sellPaint_(sellPaint) {}
  void hide(platform::Phase phase) override {
    if (phase != platform::Phase::Will) return;
    if (*sellPaint_) {
      globals.extrapaint = 1;
      installExtraColors(globals.paintcolors);
    }
    auto* beneath = dynamic_cast<ShopParent*>(parent());
    ASSERT_TRUE(beneath);
    beneath->restoreDisplay();
    if (globals.drawing == 1) beneath->reloadColors();
  }

 private:
  bool* sellPaint_;
};

class Draw : public TurnGame {
 public:
  // realShop: the game's own coin shop instead of the stand-in; `scale`: the frames'.
  explicit Draw(bool realShop = false, int scale = 2)
      : TurnGame({"scene_menu", "scene_alert", "scene_sharemenu"}, scale) {
    if (!realShop)
      game.engine().scenes().add("scene_store",
                                 [this] { return std::make_unique<ShopStandIn>(&sellPaint); });
  }

  void enter(const std::string& celebrity = "Ada Lovelace") {
    game.goTo("scene_draw", {{"celebname", celebrity}, {"question_id", "12"}});
  }
  void pictureArrives(platform::Color color = platform::Color::rgb(0, 0, 1)) {
    game.replyText(kPicture, 200, pictureBytes(color));
  }

  platform::Canvas* canvas() {
    auto found = named("canvas");
    return found.empty() ? nullptr : dynamic_cast<platform::Canvas*>(found[0]);
  }
  std::vector<Points> strokes() {
    std::vector<Points> all;
    if (auto* c = canvas())
      for (const auto& s : c->strokes()) all.push_back(s.points);
    return all;
  }
  void touch(TouchPhase phase, double x, double y) { game.app().ui().touchAt(phase, x, y); }
  void tapAt(double x, double y) { game.app().tapAt(x, y); }
  // A finger through `points`.
  void stroke(const Points& points) {
    for (std::size_t i = 0; i < points.size(); ++i)
      touch(i == 0 ? TouchPhase::Began : TouchPhase::Moved, points[i].x, points[i].y);
    touch(TouchPhase::Ended, points.back().x, points.back().y);
  }
  bool panelShows() { return !named("brushpanel").empty(); }
  std::vector<std::string> sounds() { return game.soundsPlayed(); }
  std::vector<platform::RecordedRequest> uploads() { return posts("usercontents"); }
  std::size_t downloads() { return game.made(kPicture).size(); }

  bool sellPaint = false;
};

}  // namespace drawtest
