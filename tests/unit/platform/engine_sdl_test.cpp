// The desktop backend on SDL's offscreen driver: real SDL events through the letterbox, and the
// frame into the window.
#include <SDL.h>
#include <gtest/gtest.h>

#include <array>
#include <cstring>

#include "platform/display.h"
#include "platform/engine.h"
#include "platform/text_field.h"

using namespace platform;

namespace {

struct Square : Scene {
  void create(Group& view, const SceneParams&) override {
    auto square = RectShape::create(100, 100, 60, 60);
    square->addTouchListener([this](const TouchEvent& e) {
      phases.push_back(toString(e.phase));
      return true;
    });
    view.insert(square);
  }
  std::vector<std::string> phases;
};

void pushMouse(Uint32 type, int x, int y) {
  SDL_Event event{};
  event.type = type;
  event.button.button = SDL_BUTTON_LEFT;
  event.button.which = 0;
  event.button.x = x;
  event.button.y = y;
  SDL_PushEvent(&event);
}

void pushKey(Uint32 type, SDL_Keycode key) {
  SDL_Event event{};
  event.type = type;
  event.key.keysym.sym = key;
  SDL_PushEvent(&event);
}

// The SDL window at scale 2 with a scripted network and recorded sounds.
std::unique_ptr<Engine> windowEngine() {
  EngineOptions options;
  options.scale = 2;
  EngineServices services;
  auto files = std::make_unique<Files>(defaultResourceDir(), ::testing::TempDir() + "sdl-docs",
                                       ::testing::TempDir() + "sdl-tmp");
  services.network = makeScriptedNetwork(*files);
  services.files = std::move(files);
  services.audio = std::make_unique<RecordingAudio>();
  return std::make_unique<Engine>(options, std::move(services));
}

// The game's window: SDL numbers windows from 1 in the order they open, and the newest is the
// engine's.
SDL_Window* newestWindow() {
  SDL_Window* found = nullptr;
  for (Uint32 id = 1; id < 1000; ++id)
    if (SDL_Window* w = SDL_GetWindowFromID(id)) found = w;
  return found;
}

// A window pixel as 0-255 red, green, blue.
std::array<int, 3> windowPixel(SDL_Window* window, int x, int y) {
  SDL_Surface* s = SDL_GetWindowSurface(window);
  Uint8 r = 0, g = 0, b = 0;
  Uint32 p = 0;
  std::memcpy(&p, static_cast<Uint8*>(s->pixels) + y * s->pitch + x * 4, 4);
  SDL_GetRGB(p, s->format, &r, &g, &b);
  return {r, g, b};
}

struct Page : Scene {
  void create(Group& view, const SceneParams&) override {
    view.insert(RectShape::create(0, 0, 320, 480));  // white
    square = view.insert(RectShape::create(100, 100, 60, 60));
    square->setFillColor(Color::rgb(1, 0, 0));
  }
  std::shared_ptr<RectShape> square;
};

}  // namespace

// Cairo draws the frame; the window gets its pixels, only the rectangles that changed, and black
// bands around it when the window is larger than the content.
TEST(EngineSdl, TheWindowShowsWhatChangedAndBlackBandsAroundTheContent) {
  auto engine = windowEngine();
  engine->scenes().add("page", [] { return std::make_unique<Page>(); });
  engine->scenes().gotoScene("page");
  engine->step();
  SDL_Window* window = newestWindow();
  ASSERT_TRUE(window);
  using RGB = std::array<int, 3>;
  EXPECT_EQ(windowPixel(window, 260, 260), (RGB{255, 0, 0}));  // content (130, 130) at scale 2
  EXPECT_EQ(windowPixel(window, 20, 20), (RGB{255, 255, 255}));

  // Pixels the frame did not change are not copied again: a mark left in the window stays.
  SDL_Surface* s = SDL_GetWindowSurface(window);
  SDL_Rect corner{0, 0, 40, 40};
  SDL_FillRect(s, &corner, SDL_MapRGB(s->format, 0, 255, 0));
  static_cast<Page*>(engine->scenes().scene("page"))->square->setFillColor(Color::rgb(0, 0, 1));
  engine->step();
  engine->render();
  EXPECT_EQ(windowPixel(window, 260, 260), (RGB{0, 0, 255}));
  EXPECT_EQ(windowPixel(window, 20, 20), (RGB{0, 255, 0}));

  // A larger window: the content centred at the same scale, black around it, all of it shown.
  SDL_SetWindowSize(window, 800, 1000);
  engine->step();
  engine->render();
  EXPECT_EQ(windowPixel(window, 40, 500), (RGB{0, 0, 0}));
  EXPECT_EQ(windowPixel(window, 400, 5), (RGB{0, 0, 0}));
  EXPECT_EQ(windowPixel(window, 80 + 20, 20 + 20), (RGB{255, 255, 255}));
  EXPECT_EQ(windowPixel(window, 80 + 260, 20 + 260), (RGB{0, 0, 255}));
}

TEST(EngineSdl, MouseReachesContentPointsAndEscapeIsTheBackKey) {
  auto made = windowEngine();
  Engine& engine = *made;
  engine.scenes().add("square", [] { return std::make_unique<Square>(); });
  engine.scenes().gotoScene("square");
  std::vector<std::string> keys;
  engine.setKeyHandler([&](const KeyEvent& e) {
    keys.push_back(e.name + "/" + e.phase);
    return false;  // so the release quits, as on a phone
  });
  // Window 640 x 960 at scale 2: pixel (260, 260) is content point (130, 130).
  pushMouse(SDL_MOUSEBUTTONDOWN, 260, 260);
  pushMouse(SDL_MOUSEBUTTONUP, 262, 262);
  pushMouse(SDL_MOUSEBUTTONDOWN, 100, 100);  // content (50, 50): misses the square
  pushMouse(SDL_MOUSEBUTTONUP, 100, 100);
  pushKey(SDL_KEYDOWN, SDLK_ESCAPE);
  pushKey(SDL_KEYUP, SDLK_ESCAPE);
  engine.timers().after(5000, [&] { engine.quit(7); });  // a safety net, not a timing goal
  EXPECT_EQ(engine.run(), 0);
  auto* square = static_cast<Square*>(engine.scenes().scene("square"));
  EXPECT_EQ(square->phases, (std::vector<std::string>{"began", "ended"}));
  EXPECT_EQ(keys, (std::vector<std::string>{"back/down", "back/up"}));
  EXPECT_EQ(engine.system().platformName(), "desktop");
}

TEST(EngineSdl, AFileDroppedOnTheWindowReachesTheDropHandlers) {
  auto engine = windowEngine();
  std::vector<std::string> dropped;
  engine->system().onFileDropped([&](const std::filesystem::path& file) {
    dropped.push_back(file.string());
    engine->quit(0);
  });
  SDL_Event event{};
  event.type = SDL_DROPFILE;
  event.drop.file = SDL_strdup("/home/al/Pictures/me.jpg");  // SDL's to free, as from a window
  SDL_PushEvent(&event);
  engine->timers().after(5000, [&] { engine->quit(7); });  // a safety net, not a timing goal
  EXPECT_EQ(engine->run(), 0);
  EXPECT_EQ(dropped, std::vector<std::string>{"/home/al/Pictures/me.jpg"});
}

// The window system's text input runs while a field has the keyboard: what it types and
// composes reaches the field, Backspace deletes there and Escape is still the back key.
TEST(EngineSdl, TheWindowSystemsTextInputTypesIntoTheFocusedField) {
  auto engine = windowEngine();
  struct Form : Scene {
    void create(Group& view, const SceneParams&) override {
      field = view.insert(TextField::create({.x = 40, .y = 40, .placeholder = "Name"}));
    }
    std::shared_ptr<TextField> field;
  };
  engine->scenes().add("form", [] { return std::make_unique<Form>(); });
  engine->scenes().gotoScene("form");
  auto& field = *static_cast<Form*>(engine->scenes().scene("form"))->field;
  engine->step();
  EXPECT_FALSE(SDL_IsTextInputActive());
  pushMouse(SDL_MOUSEBUTTONDOWN, 160, 110);  // content (80, 55): inside the field
  pushMouse(SDL_MOUSEBUTTONUP, 160, 110);
  engine->step();
  EXPECT_TRUE(field.hasFocus());
  EXPECT_TRUE(SDL_IsTextInputActive());
  SDL_Event typed{};
  typed.type = SDL_TEXTINPUT;
  std::strcpy(typed.text.text, "Zoë");
  SDL_PushEvent(&typed);
  SDL_Event composing{};
  composing.type = SDL_TEXTEDITING;
  std::strcpy(composing.edit.text, "みや");
  SDL_PushEvent(&composing);
  engine->step();
  EXPECT_EQ(field.text(), "Zoë");
  pushKey(SDL_KEYDOWN, SDLK_BACKSPACE);
  pushKey(SDL_KEYUP, SDLK_BACKSPACE);
  engine->step();
  EXPECT_EQ(field.text(), "Zo");
  std::vector<std::string> keys;
  engine->setKeyHandler([&](const KeyEvent& e) {
    keys.push_back(e.name + "/" + e.phase);
    return true;
  });
  pushKey(SDL_KEYDOWN, SDLK_ESCAPE);
  pushKey(SDL_KEYUP, SDLK_ESCAPE);
  engine->step();
  EXPECT_EQ(keys, (std::vector<std::string>{"back/down", "back/up"}));
  field.blur();
  engine->step();
  EXPECT_FALSE(SDL_IsTextInputActive());
}
