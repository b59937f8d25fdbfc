// The desktop window: SDL2 events in, the renderer's frame out. Cairo draws the frame on the CPU,
// so it goes to the window as pixels: into SDL's window surface (shared memory with the X server),
// and only the rectangles that changed. A window system without window surfaces gets the frame
// through SDL's renderer instead, as a streaming texture updated where it changed (also chosen
// with QUILLORA_PRESENT=texture, to compare the two).
#include <SDL.h>
#include <SDL_syswm.h>
#include <cairo.h>
#include <langinfo.h>

#include <algorithm>
#include <cctype>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include "platform/display.h"
#include "platform/input.h"
#include "platform/text_field.h"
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
    // The input method's text in progress comes whole, however long, not cut at 32 bytes.
    SDL_SetHint(SDL_HINT_IME_SUPPORT_EXTENDED_TEXT, "1");
    // Only a window shrunk below 1 pixel per point is scaled by SDL; smooth that.
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "linear");
    // The window surface as the window system's own pixels, not an OpenGL texture: on a machine
    // without a graphics driver that would map a software GL (about 100 MB) to show what Cairo
    // has already drawn.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    const WindowPlacement place = placement(options);
    window_ = SDL_CreateWindow("Quillora", place.x, place.y, place.width, place.height,
                               SDL_WINDOW_RESIZABLE);
    if (!window_) throw std::runtime_error(std::string("cannot open a window: ") + SDL_GetError());
    // SDL starts the text input with the window; it runs only while a field has the keyboard.
    SDL_StopTextInput();
    TextField::setClipboard(
        [] {
          char* text = SDL_GetClipboardText();
          std::string out = text ? text : "";
          SDL_free(text);
          return out;
        },
        [](const std::string& text) { SDL_SetClipboardText(text.c_str()); });
    const char* present = std::getenv("QUILLORA_PRESENT");
    if (!(present && std::string(present) == "texture")) surfaceResized();
    if (!windowSurface_) makeRenderer();
    SDL_DisplayMode mode;
    if (SDL_GetWindowDisplayMode(window_, &mode) == 0 && mode.refresh_rate > 0)
      frameIntervalMs_ = std::max(1, 1000 / mode.refresh_rate);
    SDL_EventState(SDL_DROPFILE, SDL_ENABLE);  // a picture dragged onto the window
    findWakeFd();
    resized();
  }

  ~SdlBackend() override {
    TextField::setClipboard({}, {});
    if (windowPixels_) cairo_surface_destroy(windowPixels_);
    if (texture_) SDL_DestroyTexture(texture_);
    if (renderer_) SDL_DestroyRenderer(renderer_);
    if (window_) SDL_DestroyWindow(window_);
    SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
  }

  void pollInput(Engine& engine) override {
    followTextField();
    SDL_Event event;
    while (SDL_PollEvent(&event)) handle(engine, event);
    followTextField();
    if (!needsPresent_) return;
    needsPresent_ = false;
    if (windowSurface_) {
      SDL_UpdateWindowSurface(window_);  // the pixels are all there: the window lost them
    } else {
      show();
    }
  }

  std::vector<int> wakeFds() const override {
    return wakeFd_ >= 0 ? std::vector<int>{wakeFd_} : std::vector<int>{};
  }
  // With the window system's connection to wake us, sleep long; otherwise look for input often.
  int maxSleepMs() const override { return wakeFd_ >= 0 ? 500 : 16; }
  int renderScale() const override { return renderScale_; }
  bool drawsEveryTurn() const override { return true; }
  int frameIntervalMs() const override { return frameIntervalMs_; }

  void present(const Renderer& frame, const std::vector<PixelRect>& dirty) override {
    const int w = frame.pixelWidth(), h = frame.pixelHeight();
    // What a new window surface or texture, or a new frame size, has not had yet: everything.
    const bool all = wholeFrame_ || w != frameW_ || h != frameH_;
    wholeFrame_ = false;
    frameW_ = w;
    frameH_ = h;
    std::vector<PixelRect> rects;
    for (PixelRect r : all ? std::vector<PixelRect>{{0, 0, w, h}} : dirty) {
      r.x = std::clamp(r.x, 0, w);
      r.y = std::clamp(r.y, 0, h);
      r.width = std::clamp(r.width, 0, w - r.x);
      r.height = std::clamp(r.height, 0, h - r.y);
      if (r.width > 0 && r.height > 0) rects.push_back(r);
    }
    if (windowSurface_) return presentToSurface(frame, rects, all);
    if (!texture_ || all) {
      if (texture_) SDL_DestroyTexture(texture_);
      texture_ =
          SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, w, h);
    }
    if (!texture_) return;
    for (const PixelRect& r : rects) {
      const SDL_Rect rect{r.x, r.y, r.width, r.height};
      SDL_UpdateTexture(texture_, &rect, frame.pixels() + r.y * frame.stride() + r.x * 4,
                        frame.stride());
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

  // The window surface of the window's new size (SDL makes it anew), wrapped for Cairo when it
  // holds 32-bit pixels without alpha, as X servers and SDL's offscreen driver give; else none,
  // and the frame goes through a renderer.
  void surfaceResized() {
    if (windowPixels_) cairo_surface_destroy(windowPixels_);
    windowPixels_ = nullptr;
    windowSurface_ = SDL_GetWindowSurface(window_);
    if (!windowSurface_) return;
    if (windowSurface_->format->format == SDL_PIXELFORMAT_RGB888 &&
        windowSurface_->pitch ==
            cairo_format_stride_for_width(CAIRO_FORMAT_RGB24, windowSurface_->w)) {
      windowPixels_ = cairo_image_surface_create_for_data(
          static_cast<unsigned char*>(windowSurface_->pixels), CAIRO_FORMAT_RGB24,
          windowSurface_->w, windowSurface_->h, windowSurface_->pitch);
    }
    if (!windowPixels_ || cairo_surface_status(windowPixels_) != CAIRO_STATUS_SUCCESS) {
      if (windowPixels_) cairo_surface_destroy(windowPixels_);
      windowPixels_ = nullptr;
      windowSurface_ = nullptr;
    }
  }

  // Copies the changed rectangles of the frame into the window surface, scaled when the window
  // is smaller than the content, and shows only them; after a resize, the black bands too.
  void presentToSurface(const Renderer& frame, const std::vector<PixelRect>& rects, bool all) {
    SDL_LockSurface(windowSurface_);
    cairo_surface_flush(windowPixels_);
    cairo_t* cr = cairo_create(windowPixels_);
    if (all) {
      cairo_set_source_rgb(cr, 0, 0, 0);
      cairo_paint(cr);
    }
    const double k = static_cast<double>(box_.width) / frameW_;
    cairo_surface_t* source =
        cairo_image_surface_create_for_data(const_cast<unsigned char*>(frame.pixels()),
                                            CAIRO_FORMAT_ARGB32, frameW_, frameH_, frame.stride());
    std::vector<SDL_Rect> shown;
    for (const PixelRect& r : rects) {
      // The window pixels the rectangle covers, rounded outward when scaled.
      const int x0 = box_.x + static_cast<int>(std::floor(r.x * k));
      const int y0 = box_.y + static_cast<int>(std::floor(r.y * k));
      const int x1 = box_.x + static_cast<int>(std::ceil((r.x + r.width) * k));
      const int y1 = box_.y + static_cast<int>(std::ceil((r.y + r.height) * k));
      shown.push_back({x0, y0, x1 - x0, y1 - y0});
      cairo_save(cr);
      cairo_rectangle(cr, x0, y0, x1 - x0, y1 - y0);
      cairo_clip(cr);
      cairo_translate(cr, box_.x, box_.y);
      cairo_scale(cr, k, k);
      cairo_set_source_surface(cr, source, 0, 0);
      cairo_pattern_set_filter(cairo_get_source(cr),
                               k == 1 ? CAIRO_FILTER_NEAREST : CAIRO_FILTER_GOOD);
      cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
      cairo_paint(cr);
      cairo_restore(cr);
    }
    cairo_surface_destroy(source);
    cairo_destroy(cr);
    cairo_surface_flush(windowPixels_);
    SDL_UnlockSurface(windowSurface_);
    if (all) {
      SDL_UpdateWindowSurface(window_);
    } else if (!shown.empty()) {
      SDL_UpdateWindowSurfaceRects(window_, shown.data(), static_cast<int>(shown.size()));
    }
  }

  void makeRenderer() {
    // No vsync: the engine paces frames itself and must not block in a present while input
    // waits.
    renderer_ = SDL_CreateRenderer(window_, -1, 0);
    if (!renderer_) renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
    if (!renderer_) throw std::runtime_error(std::string("no renderer: ") + SDL_GetError());
  }

  void resized() {
    int w = 0, h = 0;
    if (windowSurface_) {
      surfaceResized();
      if (!windowSurface_) makeRenderer();  // no surface of the new size: the fallback from now on
    }
    if (windowSurface_) {
      w = windowSurface_->w, h = windowSurface_->h;
    } else {
      SDL_GetRendererOutputSize(renderer_, &w, &h);
    }
    int ww = 0, wh = 0;
    SDL_GetWindowSize(window_, &ww, &wh);
    // Events come in window coordinates; the frame is placed in output pixels.
    pixelRatio_ = ww > 0 ? static_cast<double>(w) / ww : 1.0;
    box_ = fitContent(w, h);
    renderScale_ = std::max(1, static_cast<int>(box_.scale));
    wholeFrame_ = true;
    needsPresent_ = !windowSurface_;
  }

  void show() {
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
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
        if (event.button.which == SDL_TOUCH_MOUSEID || event.button.button != SDL_BUTTON_LEFT)
          break;
        mouseDown_ = true;
        touch(engine, TouchPhase::Began, event.button.x, event.button.y, mouseTouchId);
        break;
      case SDL_MOUSEMOTION:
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
        touch(engine, phase, event.tfinger.x * ww, event.tfinger.y * wh,
              static_cast<std::int64_t>(event.tfinger.fingerId) + 1);
        break;
      }
      case SDL_KEYDOWN:
      case SDL_KEYUP:
        keyEvent(engine, event.key);
        break;
      case SDL_TEXTINPUT:
        if (auto* field = TextField::focused()) field->input(event.text.text);
        break;
      case SDL_TEXTEDITING:
        if (auto* field = TextField::focused()) field->compose(event.edit.text);
        break;
      case SDL_TEXTEDITING_EXT:
        if (auto* field = TextField::focused()) field->compose(event.editExt.text);
        SDL_free(event.editExt.text);  // the event's copy is ours to free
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
        // The new surface holds nothing yet: the next frame brings every pixel of the content.
        engine.stage().addDirty({0, 0, kContentWidth, kContentHeight});
        break;
      case SDL_WINDOWEVENT_EXPOSED:
        needsPresent_ = true;
        break;
      case SDL_WINDOWEVENT_MINIMIZED:
        minimised_ = true;
        break;
      case SDL_WINDOWEVENT_RESTORED:
        if (minimised_) engine.system().resume();
        minimised_ = false;
        break;
      default:
        break;
    }
  }

  void keyEvent(Engine& engine, const SDL_KeyboardEvent& event) {
    TextField* field = TextField::focused();
    KeyEvent key{keyName(event.keysym.sym), event.type == SDL_KEYDOWN ? "down" : "up"};
    key.ctrl = (event.keysym.mod & KMOD_CTRL) != 0;
    key.shift = (event.keysym.mod & KMOD_SHIFT) != 0;
    // In a field Backspace deletes; Escape stays the back key.
    if (field && event.keysym.sym == SDLK_BACKSPACE) key.name = "backspace";
    if (event.repeat) {
      // A held key repeats in a field (deleting, moving the caret), and nowhere else.
      if (field) field->key(key);
      return;
    }
    if (event.keysym.sym == SDLK_F12) {
      if (event.type == SDL_KEYDOWN) dumpTree(engine);
      return;
    }
    engine.key(key);
  }

  // The window system's text input runs while a field has the keyboard, with its input
  // method's window beside the caret.
  void followTextField() {
    TextField* field = TextField::focused();
    if ((field != nullptr) != textInput_) {
      textInput_ = field != nullptr;
      textInput_ ? SDL_StartTextInput() : SDL_StopTextInput();
    }
    if (!field) return;
    const Rect caret = field->caretArea();
    SDL_Rect area{static_cast<int>((box_.x + caret.x * box_.scale) / pixelRatio_),
                  static_cast<int>((box_.y + caret.y * box_.scale) / pixelRatio_),
                  std::max(1, static_cast<int>(caret.width * box_.scale / pixelRatio_)),
                  static_cast<int>(caret.height * box_.scale / pixelRatio_)};
    SDL_SetTextInputRect(&area);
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
  SDL_Surface* windowSurface_ = nullptr;     // SDL's; none: the renderer
  cairo_surface_t* windowPixels_ = nullptr;  // the same pixels, for Cairo
  SDL_Renderer* renderer_ = nullptr;
  SDL_Texture* texture_ = nullptr;
  int frameW_ = 0, frameH_ = 0;  // the frame last shown
  bool wholeFrame_ = true;       // the next present shows every pixel
  int frameIntervalMs_ = 16;     // 60 Hz unless the display says otherwise
  int renderScale_ = 2;
  double pixelRatio_ = 1;
  Letterbox box_;
  int wakeFd_ = -1;
  bool mouseDown_ = false;
  bool textInput_ = false;
  bool minimised_ = false;
  bool needsPresent_ = true;
};

}  // namespace

// Throws std::runtime_error when no window or renderer can be made.
std::unique_ptr<Backend> makeSdlBackend(const EngineOptions& options) {
  return std::make_unique<SdlBackend>(options);
}

}  // namespace platform
