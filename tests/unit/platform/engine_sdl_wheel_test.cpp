// The mouse wheel through the real SDL backend (offscreen driver): a notch scrolls the view
// under the pointer, with the platform's direction.
#include <SDL.h>
#include <gtest/gtest.h>

#include "platform/display.h"
#include "platform/engine.h"
#include "platform/widgets.h"

using namespace platform;

namespace {

struct Scrolling : Scene {
  void create(Group& view, const SceneParams&) override {
    list = view.insert(ScrollView::create(
        {.y = 100, .height = 200, .contentHeight = 2000, .horizontalScroll = false}));
  }
  std::shared_ptr<ScrollView> list;
};

void pushWheel(int windowX, int windowY, float notches, bool flipped = false) {
  SDL_Event event{};
  event.type = SDL_MOUSEWHEEL;
  event.wheel.which = 0;
  event.wheel.y = static_cast<Sint32>(notches);
  event.wheel.preciseY = notches;
  event.wheel.direction = flipped ? SDL_MOUSEWHEEL_FLIPPED : SDL_MOUSEWHEEL_NORMAL;
  event.wheel.mouseX = windowX;
  event.wheel.mouseY = windowY;
  SDL_PushEvent(&event);
}

TEST(EngineSdlWheel, ANotchScrollsTheViewUnderThePointer) {
  EngineOptions options;
  options.scale = 2;
  EngineServices services;
  auto files = std::make_unique<Files>(defaultResourceDir(), ::testing::TempDir() + "wheel-docs",
                                       ::testing::TempDir() + "wheel-tmp");
  services.network = makeScriptedNetwork(*files);
  services.files = std::move(files);
  services.audio = std::make_unique<RecordingAudio>();
  Engine engine(options, std::move(services));
  engine.scenes().add("scrolling", [] { return std::make_unique<Scrolling>(); });
  engine.scenes().gotoScene("scrolling");
  auto* scene = static_cast<Scrolling*>(engine.scenes().scene("scrolling"));

  // Window 640 x 960 at scale 2: pixel (320, 400) is content point (160, 200), over the view.
  pushWheel(320, 400, -1);       // towards the person: further down the content
  pushWheel(320, 400, -2);       // two notches at once
  pushWheel(320, 400, 1, true);  // a "natural scrolling" touchpad: the same way as -1
  pushWheel(320, 100, -1);       // content (160, 50): above the view, nothing moves
  pushWheel(320, 400, 0.5f);     // half a notch back up
  engine.timers().after(200, [&] { engine.quit(0); });
  EXPECT_EQ(engine.run(), 0);
  EXPECT_EQ(scene->list->offset().y, -4 * 40 + 20);
}

}  // namespace
