// The browser: the frame goes to an HTML canvas, input comes from pointer events, the phone's
// back key is the browser's back, and the page calls the loop once an animation frame.
//
// What this backend provides of the engine's services:
//   window, frames       canvas#quillora, letterboxed, at a whole scale from devicePixelRatio
//   touches and mouse    pointer events, the first finger only (web_backend.cpp)
//   back key             history back, and Escape (web_backend.cpp)
//   keyboard text        a hidden <input> at the focused text field (web_backend.cpp)
//   network              fetch, with the engine's time-outs and size bounds (net_fetch.cpp)
//   files                the documents kept in IndexedDB (pre.js)
//   audio                Web Audio, after the first touch (audio_web.cpp)
//   camera, Facebook, push, banner: the desktop's own (platform/desktop/)
#include <emscripten.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/display.h"
#include "platform/input.h"
#include "platform/text_field.h"
#include "src/backend.h"

extern "C" {
void quillora_canvas_open();
void quillora_canvas_viewport(double* out);
void quillora_canvas_place(int width, int height, double x, double y, double cssWidth,
                           double cssHeight);
void quillora_canvas_put(const std::uint8_t* pixels, int x, int y, int width, int height);
void quillora_canvas_shown();
int quillora_input_next(double* out);
char* quillora_input_text();
void quillora_keyboard_follow(int shown, int password, double x, double y, double width,
                              double height);
void quillora_clipboard_write(const char* text);
void quillora_leave();
}

namespace platform {
namespace {

// What library_quillora.js queues.
enum InputKind {
  kNone,
  kBegan,
  kMoved,
  kEnded,
  kCancelled,
  kBack,
  kResized,
  kVisible,
  kText,     // committed text: typed, pasted, or the end of a composition
  kCompose,  // the input method's text in progress ("" when it ends without text)
  kKey,      // an editing key ("backspace", "left", ...), out[0] the modifiers (1 ctrl, 2 shift)
};

// Above this the frame would only cost time: the art is drawn for 2x and the phone's screen
// shows no more.
constexpr int kMaxScale = 4;
constexpr std::int64_t kPointerId = 1;

class WebBackend final : public Backend {
 public:
  WebBackend() {
    quillora_canvas_open();
    resized();
    // Copying reaches the browser's clipboard too; pasting comes as text from the page's paste
    // event (a page cannot read the clipboard when it likes), so what is read is our own copy.
    TextField::setClipboard([this] { return copied_; },
                            [this](const std::string& text) {
                              copied_ = text;
                              quillora_clipboard_write(text.c_str());
                            });
  }

  ~WebBackend() override { TextField::setClipboard({}, {}); }

  void pollInput(Engine& engine) override {
    followTextField();
    double at[2];
    while (const int kind = quillora_input_next(at)) {
      switch (kind) {
        case kBegan:
        case kMoved:
        case kEnded:
        case kCancelled: {
          const TouchPhase phase = kind == kBegan   ? TouchPhase::Began
                                   : kind == kMoved ? TouchPhase::Moved
                                   : kind == kEnded ? TouchPhase::Ended
                                                    : TouchPhase::Cancelled;
          engine.touch(TouchEvent{.phase = phase, .x = at[0], .y = at[1], .id = kPointerId});
          break;
        }
        case kBack:
          engine.key(KeyEvent{"back", "down"});
          engine.key(KeyEvent{"back", "up"});
          break;
        case kResized:
          resized();
          engine.stage().addDirty({0, 0, kContentWidth, kContentHeight});
          break;
        case kVisible:
          engine.system().resume();
          break;
        case kText:
        case kCompose:
        case kKey:
          typed(engine, kind, at[0]);
          break;
        default:
          break;
      }
    }
    followTextField();
  }

  int maxSleepMs() const override { return 0; }
  int renderScale() const override { return scale_; }
  bool drawsEveryTurn() const override { return true; }

  // The canvas takes RGBA; the renderer draws Cairo's ARGB32 (opaque, so premultiplying changes
  // nothing), bytes B G R A in memory.
  void present(const Renderer& frame, const std::vector<PixelRect>& dirty) override {
    const int w = frame.pixelWidth(), h = frame.pixelHeight();
    const bool all = w != frameW_ || h != frameH_;
    if (all) {
      frameW_ = w;
      frameH_ = h;
      place();
    }
    for (PixelRect r : all ? std::vector<PixelRect>{{0, 0, w, h}} : dirty) {
      r.x = std::clamp(r.x, 0, w);
      r.y = std::clamp(r.y, 0, h);
      r.width = std::clamp(r.width, 0, w - r.x);
      r.height = std::clamp(r.height, 0, h - r.y);
      if (r.width <= 0 || r.height <= 0) continue;
      rgba_.resize(static_cast<std::size_t>(r.width) * r.height * 4);
      std::uint8_t* out = rgba_.data();
      for (int y = r.y; y < r.y + r.height; ++y) {
        const std::uint8_t* in = frame.pixels() + y * frame.stride() + r.x * 4;
        for (int x = 0; x < r.width; ++x, in += 4, out += 4) {
          out[0] = in[2];
          out[1] = in[1];
          out[2] = in[0];
          out[3] = 255;
        }
      }
      quillora_canvas_put(rgba_.data(), r.x, r.y, r.width, r.height);
    }
    quillora_canvas_shown();
  }

  bool ownsLoop() const override { return true; }

  void runLoop(std::function<bool()> turn) override {
    turn_ = std::move(turn);
    // 0 frames a second: once an animation frame; the stack of the caller stays as it is.
    emscripten_set_main_loop_arg(&WebBackend::frame, this, 0, 1);
  }

 private:
  // What the keyboard gave, for the field that has it (one that lost it meanwhile gets none).
  void typed(Engine& engine, int kind, double modifiers) {
    char* raw = quillora_input_text();
    const std::string text = raw ? raw : "";
    std::free(raw);
    TextField* field = TextField::focused();
    if (!field) return;
    if (kind == kText) return field->input(text);
    if (kind == kCompose) return field->compose(text);
    const int bits = static_cast<int>(modifiers);
    KeyEvent key{text, "down"};
    key.ctrl = (bits & 1) != 0;
    key.shift = (bits & 2) != 0;
    engine.key(key);
    key.phase = "up";
    engine.key(key);
  }

  // The page's hidden input lies over the field that has the keyboard and has the page's focus
  // while it does: that is what opens a phone's on-screen keyboard, brings its input method
  // (composition) and paste, and places the input method's window by the field.
  void followTextField() {
    TextField* field = TextField::focused();
    Rect at{};
    if (field) {
      const Rect r = field->contentBounds();
      at = {(box_.x + r.x * box_.scale) / ratio_, (box_.y + r.y * box_.scale) / ratio_,
            r.width * box_.scale / ratio_, r.height * box_.scale / ratio_};
    }
    const bool shown = field != nullptr, password = field && field->password();
    // The page is told only of a change: the same place serves another field as well.
    if (shown == keyboardShown_ && password == keyboardPassword_ && at.x == keyboardAt_.x &&
        at.y == keyboardAt_.y && at.width == keyboardAt_.width && at.height == keyboardAt_.height)
      return;
    keyboardShown_ = shown;
    keyboardPassword_ = password;
    keyboardAt_ = at;
    quillora_keyboard_follow(shown, password, at.x, at.y, at.width, at.height);
  }

  static void frame(void* self) {
    auto* backend = static_cast<WebBackend*>(self);
    if (backend->turn_()) return;
    emscripten_cancel_main_loop();
    quillora_leave();
  }

  // The page in device pixels and the content letterboxed in it at a whole scale, as in the
  // desktop's window: each pixel of the frame is one of the screen's, so a 3x phone shows it as
  // sharp as the headless pictures.
  void resized() {
    double viewport[3];
    quillora_canvas_viewport(viewport);
    ratio_ = viewport[2] > 0 ? viewport[2] : 1;
    const int pw = std::max(1, static_cast<int>(std::lround(viewport[0] * ratio_)));
    const int ph = std::max(1, static_cast<int>(std::lround(viewport[1] * ratio_)));
    box_ = fitContent(pw, ph);
    scale_ = std::clamp(static_cast<int>(box_.scale), 1, kMaxScale);
    place();
  }

  void place() {
    if (frameW_ == 0) return;
    quillora_canvas_place(frameW_, frameH_, box_.x / ratio_, box_.y / ratio_, box_.width / ratio_,
                          box_.height / ratio_);
  }

  std::function<bool()> turn_;
  std::vector<std::uint8_t> rgba_;
  std::string copied_;
  // What the page's hidden input was last told.
  bool keyboardShown_ = false, keyboardPassword_ = false;
  Rect keyboardAt_{};
  Letterbox box_;
  double ratio_ = 1;
  int scale_ = 2;
  int frameW_ = 0, frameH_ = 0;
};

}  // namespace

std::unique_ptr<Backend> makeWindowBackend(const EngineOptions&) {
  return std::make_unique<WebBackend>();
}

const char* systemPlatformName() {
  return "web";
}

}  // namespace platform
