// The browser: the frame goes to an HTML canvas, input comes from pointer events, the phone's
// back key is the browser's back, and the page calls the loop once an animation frame.
//
// What this backend provides of the engine's services:
//   window, frames       canvas#quillora, letterboxed, at a whole scale from devicePixelRatio
//   touches and mouse    pointer events, the first finger only (web_backend.cpp)
//   back key             history back, and Escape (web_backend.cpp)
//   network              fetch, with the engine's time-outs and size bounds (net_fetch.cpp)
//   files                the documents kept in IndexedDB (pre.js)
//   audio                Web Audio, after the first touch (audio_web.cpp)
//   camera, Facebook, push, banner: the desktop's own (platform/desktop/)
#include <emscripten.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "platform/display.h"
#include "platform/input.h"
#include "src/backend.h"

extern "C" {
void quillora_canvas_open();
void quillora_canvas_viewport(double* out);
void quillora_canvas_place(int width, int height, double x, double y, double cssWidth,
                           double cssHeight);
void quillora_canvas_put(const std::uint8_t* pixels, int x, int y, int width, int height);
void quillora_canvas_shown();
int quillora_input_next(double* out);
void quillora_leave();
}

namespace platform {
namespace {

// What library_quillora.js queues.
enum InputKind { kNone, kBegan, kMoved, kEnded, kCancelled, kBack, kResized, kVisible };

// Above this the frame would only cost time: the art is drawn for 2x and the phone's screen
// shows no more.
constexpr int kMaxScale = 4;
constexpr std::int64_t kPointerId = 1;

class WebBackend final : public Backend {
 public:
  WebBackend() {
    quillora_canvas_open();
    resized();
  }

  void pollInput(Engine& engine) override {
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
        default:
          break;
      }
    }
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
