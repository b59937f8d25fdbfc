// The renderer repaints exactly what changed, and a cached layer ends up as a full redraw would.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "platform/render.h"

using namespace platform;

namespace {

int maxDifference(const Renderer& a, const Renderer& b) {
  int worst = 0;
  for (int y = 0; y < a.pixelHeight(); ++y) {
    const std::uint8_t* pa = a.pixels() + y * a.stride();
    const std::uint8_t* pb = b.pixels() + y * b.stride();
    for (int x = 0; x < a.pixelWidth() * 4; ++x) worst = std::max(worst, std::abs(pa[x] - pb[x]));
  }
  return worst;
}

}  // namespace

TEST(RenderDirty, MovingAnObjectRepaintsItsOldAndNewPlaceOnly) {
  Stage stage;
  stage.scenes().insert(RectShape::create(0, 0, 320, 480));  // a white page
  auto box = stage.scenes().insert(RectShape::create(10, 20, 30, 40));
  box->setFillColor(Color::rgb(1, 0, 0));
  Renderer renderer(2);
  EXPECT_EQ(renderer.render(stage), (PixelRect{0, 0, 640, 960}));
  EXPECT_EQ(renderer.render(stage), std::nullopt);

  box->setPosition(50, 20);
  EXPECT_EQ(renderer.render(stage), (PixelRect{20, 40, 140, 80}));
  box->setFillColor(Color::rgb(0, 0, 1));
  EXPECT_EQ(renderer.render(stage), (PixelRect{100, 40, 60, 80}));
}

TEST(RenderDirty, ChangesInsideAMovedGroupLandInContentCoordinates) {
  Stage stage;
  auto view = stage.scenes().insert(Group::create());
  view->setPosition(100, 200);
  auto dot = view->insert(Circle::create(10, 10, 5, Color::white()));
  Renderer renderer(1);
  renderer.render(stage);
  dot->setVisible(false);
  EXPECT_EQ(renderer.render(stage), (PixelRect{105, 205, 10, 10}));
}

TEST(RenderDirty, CachedCanvasMatchesAFreshFullDrawAfterEveryKindOfChange) {
  auto page = [](Stage& stage, double y) {
    auto canvas = stage.scenes().insert(Group::create());
    canvas->setPosition(0, y);
    canvas->insert(RectShape::create(0, 0, 320, 320))->setFillColor(Color::rgb(0.9, 0.9, 0.8));
    return canvas;
  };
  // The same strokes drawn from scratch, uncached.
  auto differenceFromFresh = [&](const Group& canvas, const Renderer& cached) {
    auto copy = std::make_unique<Stage>();
    auto fresh = page(*copy, canvas.y());
    for (std::size_t i = 1; i < canvas.size(); ++i) {
      const auto* line = dynamic_cast<const Line*>(canvas.children()[i].get());
      const auto* dot = dynamic_cast<const Circle*>(canvas.children()[i].get());
      if (line) fresh->insert(Line::create(line->points(), line->strokeWidth(), line->color()));
      if (dot)
        fresh->insert(Circle::create(dot->x(), dot->y(), dot->radius(), Color::rgb(1, 0, 0)));
    }
    Renderer full(2);
    full.render(*copy);
    return maxDifference(cached, full);
  };
  Stage stage;
  auto canvas = page(stage, 80);
  canvas->setCacheAsLayer(true);
  Renderer cached(2);
  cached.render(stage);

  // Strokes grow point by point with a frame after each, as on the drawing screen.
  auto line = canvas->insert(Line::create({{20, 20}}, 10, Color::rgb(1, 0, 0)));
  for (int i = 1; i < 30; ++i) {
    line->append({20.0 + i * 7, 20.0 + (i % 5) * 9});
    canvas->insert(Circle::create(20.0 + i * 7, 20.0 + (i % 5) * 9, 5, Color::rgb(1, 0, 0)));
    cached.render(stage);
  }
  auto second = canvas->insert(Line::create({{300, 300}}, 25, Color::rgb(1, 0, 0)));
  second->append({150, 30});  // a long segment across the first stroke
  cached.render(stage);
  // Overdrawn antialiased edges may differ by a few levels; shapes may not.
  EXPECT_LE(differenceFromFresh(*canvas, cached), 40);

  line->removeSelf();  // undo beneath the newer stroke
  cached.render(stage);
  canvas->setPosition(0, 100);
  cached.render(stage);
  EXPECT_LE(differenceFromFresh(*canvas, cached), 40);
}
