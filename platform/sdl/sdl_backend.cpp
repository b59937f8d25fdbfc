// The desktop window: SDL2 events in, the renderer's frame out through a streaming texture.
#include <SDL.h>
#include <SDL_syswm.h>
#include <langinfo.h>

#include <algorithm>
#include <cctype>
#include <clocale>
#include <cstdio>
#include <stdexcept>

#include "platform/display.h"
#include "platform/input.h"
#include "platform/window_fit.h"
#include "src/backend.h"

namespace platform {
namespace {

// Turns SDL events into the engine's touches, keys, wheel moves and file drops, and puts the
// rendered frame into a window. pollInput() drains the event queue and handle() sorts each event,
// while present() copies changed pixels into a texture that show() draws. Both directions share
// the letterbox and pixel ratio that resized() works out, so these must follow every size change
// for touches to land on what is drawn. The mouse is touch id 0 and fingers are numbered one above
// SDL's id, so the two stay apart.
constexpr std::int64_t mouseTouchId = 0;

// Escape, Backspace and the system back key all become "back". Other keys take SDL's name in lower
// case without spaces, so "Left Shift" gives "leftshift"; a key SDL has no name for gives an empty
// string.
std::string keyName(SDL_Keycode key) {
  switch (key) {
    case SDLK_ESCAPE:
    case SDLK_BACKSPACE:
    case SDLK_AC_BACK:
      return "back";
    default:
      break;
  }
  std::string name;
  for (const char* c = SDL_GetKeyName(key); c && *c; ++c) {
    // tolower is undefined for negative values, which a plain char can hold for non-ASCII names,
    // hence the cast.
    if (*c != ' ') name += static_cast<char>(std::tolower(static_cast<unsigned char>(*c)));
  }
  return name;
}

class SdlBackend final : public Backend {
 public:
  explicit SdlBackend(const EngineOptions& options) {
    if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
      throw std::runtime_error(std::string("cannot open a window: ") + SDL_GetError());
    }
    // Titles reach the window system through the C library's character set: UTF-8, so that
    // "Quillora — Alice" arrives as written.
    if (!std::setlocale(LC_CTYPE, "") || std::string(nl_langinfo(CODESET)) != "UTF-8")
      std::setlocale(LC_CTYPE, "C.UTF-8");
    // Only a window shrunk below 1 pixel per point is scaled by SDL; smooth that.
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "linear");
    // Asks SDL for the display's bounds, so the video subsystem must be up by now.
    const WindowPlacement place = placement(options);
    window_ = SDL_CreateWindow("Quillora", place.x, place.y, place.width, place.height,
                               SDL_WINDOW_RESIZABLE);
    if (!window_) throw std::runtime_error(std::string("cannot open a window: ") + SDL_GetError());
    renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_PRESENTVSYNC);
    // Falls back to software drawing when no renderer with vsync can be had.
    if (!renderer_) renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
    if (!renderer_) throw std::runtime_error(std::string("no renderer: ") + SDL_GetError());
    SDL_EventState(SDL_DROPFILE, SDL_ENABLE);  // a picture dragged onto the window
    findWakeFd();
    // Needs both window and renderer; sets the letterbox and render scale before anyone asks for
    // them.
    resized();
  }

  ~SdlBackend() override {
    // Textures belong to the renderer and the renderer to the window, so they go in that order.
    if (texture_) SDL_DestroyTexture(texture_);
    if (renderer_) SDL_DestroyRenderer(renderer_);
    if (window_) SDL_DestroyWindow(window_);
    SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
  }

  void pollInput(Engine& engine) override {
    SDL_Event event;
    while (SDL_PollEvent(&event)) handle(engine, event);
    // One redraw after the whole queue, however many events asked for it; it reuses the last
    // texture without a new frame.
    if (needsPresent_) show();
  }

  std::vector<int> wakeFds() const override {
    return wakeFd_ >= 0 ? std::vector<int>{wakeFd_} : std::vector<int>{};
  }
  // With the window system's connection to wake us, sleep long; otherwise look for input often.
  int maxSleepMs() const override { return wakeFd_ >= 0 ? 500 : 16; }
  int renderScale() const override { return renderScale_; }
  bool drawsEveryTurn() const override { return true; }

  // Without `dirty` the whole frame is uploaded. The texture is remade when the frame's size
  // changes, and after a failed creation the next call tries again.
  void present(const Renderer& frame, std::optional<PixelRect> dirty) override {
    if (!texture_ || texW_ != frame.pixelWidth() || texH_ != frame.pixelHeight()) {
      if (texture_) SDL_DestroyTexture(texture_);
      texW_ = frame.pixelWidth();
      texH_ = frame.pixelHeight();
      texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
                                   texW_, texH_);
      dirty.reset();  // a new texture needs every pixel
    }
    if (!texture_) return;
    PixelRect area = dirty.value_or(PixelRect{0, 0, texW_, texH_});
    area.x = std::clamp(area.x, 0, texW_);
    area.y = std::clamp(area.y, 0, texH_);
    // Keeps the upload inside the texture: with a width of 640, an area at x 600 and 100 wide is
    // cut to 40.
    area.width = std::clamp(area.width, 0, texW_ - area.x);
    area.height = std::clamp(area.height, 0, texH_ - area.y);
    if (area.width > 0 && area.height > 0) {
      const SDL_Rect rect{area.x, area.y, area.width, area.height};
      // Four bytes a pixel, the stride in bytes: at x 10, y 2 with a stride of 2560 the copy
      // starts at byte 5160.
      const std::uint8_t* first = frame.pixels() + area.y * frame.stride() + area.x * 4;
      SDL_UpdateTexture(texture_, &rect, first, frame.stride());
    }
    show();
  }

  void setTitle(const std::string& title) override { SDL_SetWindowTitle(window_, title.c_str()); }

 private:
  // The scale asked for, or the one that fits the screen the window opens on.
  static WindowPlacement placement(const EngineOptions& options) {
    SDL_Rect usable{0, 0, 0, 0};
    // Where the area without panels is unknown or empty, the whole display's bounds serve instead.
    if (SDL_GetDisplayUsableBounds(0, &usable) != 0 || usable.w <= 0 || usable.h <= 0)
      SDL_GetDisplayBounds(0, &usable);
    std::optional<int> scale;
    // Left empty, the scale is chosen by placeWindow(); the asked one is used when fitting is off
    // or the screen's size is unknown.
    if (!options.fitWindow || usable.w <= 0 || usable.h <= 0) scale = options.scale;
    return placeWindow({usable.x, usable.y, usable.w, usable.h}, options.place, options.places,
                       scale);
  }

  void findWakeFd() {
#if defined(SDL_VIDEO_DRIVER_X11)
    SDL_SysWMinfo info;
    // SDL fills the struct only if told which version the caller was built with.
    SDL_VERSION(&info.version);
    if (SDL_GetWindowWMInfo(window_, &info) && info.subsystem == SDL_SYSWM_X11) {
      // Under another window system the descriptor stays -1 and maxSleepMs() falls back to short
      // sleeps.
      wakeFd_ = ConnectionNumber(info.info.x11.display);
    }
#endif
  }

  void resized() {
    int w = 0, h = 0;
    SDL_GetRendererOutputSize(renderer_, &w, &h);
    int ww = 0, wh = 0;
    SDL_GetWindowSize(window_, &ww, &wh);
    // Events come in window coordinates; the frame is placed in output pixels.
    pixelRatio_ = ww > 0 ? static_cast<double>(w) / ww : 1.0;
    box_ = fitContent(w, h);
    // The fraction is dropped, but never below 1: a box scale of 0.75 still renders at 1 and SDL
    // shrinks the result.
    renderScale_ = std::max(1, static_cast<int>(box_.scale));
    needsPresent_ = true;
  }

  void show() {
    needsPresent_ = false;
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    // The back buffer's content is undefined after a present, so everything is redrawn; what the
    // box leaves uncovered stays black.
    SDL_RenderClear(renderer_);
    if (texture_) {
      const SDL_Rect dst{box_.x, box_.y, box_.width, box_.height};
      SDL_RenderCopy(renderer_, texture_, nullptr, &dst);
    }
    SDL_RenderPresent(renderer_);
  }

  // Takes window coordinates. With 960 window units across 1920 output pixels the ratio is 2, so x
  // 100 becomes output pixel 200 before the letterbox is taken off.
  void touch(Engine& engine, TouchPhase phase, double wx, double wy, std::int64_t id) {
    const Point p = toContent(box_, wx * pixelRatio_, wy * pixelRatio_);
    engine.touch(TouchEvent{.phase = phase, .x = p.x, .y = p.y, .id = id});
  }

  void handle(Engine& engine, const SDL_Event& event) {
    switch (event.type) {
      case SDL_QUIT:
        engine.quit(0);
        break;
      case SDL_WINDOWEVENT:
        windowEvent(engine, event.window);
        break;
      case SDL_APP_DIDENTERFOREGROUND:
        engine.system().resume();
        break;
      case SDL_MOUSEBUTTONDOWN:
        // SDL also reports touches as mouse events; the finger events below already cover those,
        // and taking both would double each touch.
        if (event.button.which == SDL_TOUCH_MOUSEID || event.button.button != SDL_BUTTON_LEFT)
          break;
        mouseDown_ = true;
        touch(engine, TouchPhase::Began, event.button.x, event.button.y, mouseTouchId);
        break;
      case SDL_MOUSEMOTION:
        // Movement with no button held is mere hovering and is not a touch.
        if (event.motion.which == SDL_TOUCH_MOUSEID || !mouseDown_) break;
        touch(engine, TouchPhase::Moved, event.motion.x, event.motion.y, mouseTouchId);
        break;
      case SDL_MOUSEBUTTONUP:
        if (event.button.which == SDL_TOUCH_MOUSEID || event.button.button != SDL_BUTTON_LEFT ||
            !mouseDown_)
          break;
        mouseDown_ = false;
        touch(engine, TouchPhase::Ended, event.button.x, event.button.y, mouseTouchId);
        break;
      case SDL_MOUSEWHEEL:
        wheel(engine, event.wheel);
        break;
      case SDL_FINGERDOWN:
      case SDL_FINGERMOTION:
      case SDL_FINGERUP: {
        int ww = 0, wh = 0;
        SDL_GetWindowSize(window_, &ww, &wh);
        const TouchPhase phase = event.type == SDL_FINGERDOWN ? TouchPhase::Began
                                 : event.type == SDL_FINGERUP ? TouchPhase::Ended
                                                              : TouchPhase::Moved;
        // Finger positions run from 0 to 1 across the window, so they are scaled to the window
        // coordinates touch() expects.
        touch(engine, phase, event.tfinger.x * ww, event.tfinger.y * wh,
              static_cast<std::int64_t>(event.tfinger.fingerId) + 1);
        break;
      }
      case SDL_KEYDOWN:
      case SDL_KEYUP:
        keyEvent(engine, event.key);
        break;
      case SDL_DROPFILE:
        if (event.drop.file) {
          const std::filesystem::path file(event.drop.file);
          SDL_free(event.drop.file);  // the event's copy is ours to free
          engine.dropFile(file);
        }
        break;
      default:
        break;
    }
  }

  // One notch moves the content this far, as a few lines of text would.
  static constexpr double kWheelStep = 40;

  void wheel(Engine& engine, const SDL_MouseWheelEvent& event) {
    if (event.which == SDL_TOUCH_MOUSEID) return;
    // A flipped wheel reports reversed signs; this undoes it, so -1 flipped moves the content down
    // 40 points like a plain +1.
    const double flip = event.direction == SDL_MOUSEWHEEL_FLIPPED ? -1 : 1;
    const Point at = toContent(box_, event.mouseX * pixelRatio_, event.mouseY * pixelRatio_);
    // Up and right (positive) bring earlier content into view: the content moves down / left.
    engine.wheel(at, {-event.preciseX * flip * kWheelStep, event.preciseY * flip * kWheelStep});
  }

  void windowEvent(Engine& engine, const SDL_WindowEvent& event) {
    switch (event.event) {
      case SDL_WINDOWEVENT_SIZE_CHANGED:
        resized();
        break;
      case SDL_WINDOWEVENT_EXPOSED:
        needsPresent_ = true;
        break;
      case SDL_WINDOWEVENT_MINIMIZED:
        minimised_ = true;
        break;
      case SDL_WINDOWEVENT_RESTORED:
        // Restoring also follows a maximised window, which never left the foreground; only a
        // return from minimised counts as a resume.
        if (minimised_) engine.system().resume();
        minimised_ = false;
        break;
      default:
        break;
    }
  }

  void keyEvent(Engine& engine, const SDL_KeyboardEvent& event) {
    // A held key gives one "down" and one "up".
    if (event.repeat) return;
    // F12 is kept from the app on both press and release.
    if (event.keysym.sym == SDLK_F12) {
      if (event.type == SDL_KEYDOWN) dumpTree(engine);
      return;
    }
    engine.key(KeyEvent{keyName(event.keysym.sym), event.type == SDL_KEYDOWN ? "down" : "up"});
  }

  void dumpTree(Engine& engine) {
    const std::filesystem::path file = !engine.options().dumpUi.empty()
                                           ? std::filesystem::path(engine.options().dumpUi)
                                           : engine.files().dir(Folder::Temporary) / "ui-tree.json";
    if (engine.dumpUi(file)) {
      std::printf("display tree written to %s\n", file.c_str());
    } else {
      std::printf("cannot write the display tree to %s\n", file.c_str());
    }
  }

  SDL_Window* window_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
  SDL_Texture* texture_ = nullptr;
  int texW_ = 0, texH_ = 0;
  int renderScale_ = 2;
  double pixelRatio_ = 1;
  // Where the content sits, in output pixels rather than window coordinates.
  Letterbox box_;
  int wakeFd_ = -1;
  bool mouseDown_ = false;
  bool minimised_ = false;
  bool needsPresent_ = true;
};

}  // namespace

// Throws std::runtime_error when no window or renderer can be made.
std::unique_ptr<Backend> makeSdlBackend(const EngineOptions& options) {
  return std::make_unique<SdlBackend>(options);
}

}  // namespace platform
