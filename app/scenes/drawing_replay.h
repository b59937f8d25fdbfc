// A drawing played back as it was drawn, over the picture it was drawn on: the guess screen's
// and the picture view's replay. A bar beneath it fills as it goes; "2×" plays the rest twice as
// fast and "Skip" shows the whole drawing at once. When it ends its canvas stays, showing the
// drawing that was sent; the bar and the buttons go.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/animation.h"
#include "platform/canvas.h"
#include "platform/display.h"
#include "platform/stroke_player.h"
#include "platform/widgets.h"
#include "play/replay_clock.h"

// Where the drawing screen shows the picture the strokes are drawn over: their coordinates.
inline constexpr platform::Rect kDrawnSquare{0, 105, 320, 320};

class DrawingReplay {
 public:
  struct Options {
    platform::Rect box;                        // where the drawing shows
    std::shared_ptr<platform::Image> picture;  // the picture drawn over, placed on `box`
    std::vector<platform::Stroke> strokes;     // as recorded, in kDrawnSquare's coordinates
    platform::Point controls;                  // the top left of "2×"; "Skip" is below it
    bool controlsInARow = false;               // "Skip" right of "2×" instead
    std::function<void()> ended;               // played to the end, or skipped
  };
  // Starts at once, in a layer of its own on top of `parent`.
  DrawingReplay(platform::Group& parent, Options options);
  ~DrawingReplay();
  DrawingReplay(const DrawingReplay&) = delete;
  DrawingReplay& operator=(const DrawingReplay&) = delete;

  void faster();  // "2×"
  void skip();    // "Skip"
  bool playing() const { return animation_ != 0; }
  double progress() const;
  void setVisible(bool visible);

 private:
  void play();             // the rest of it, at the speed chosen
  void showAt(double ms);  // of the replay
  void end();

  std::shared_ptr<platform::Group> layer_;
  std::shared_ptr<platform::Group> controls_;
  std::shared_ptr<platform::RectShape> bar_;
  std::optional<platform::StrokePlayer> player_;
  std::optional<play::ReplayClock> clock_;
  std::function<void()> ended_;
  double barWidth_ = 0;
  double atMs_ = 0, speed_ = 1;
  platform::AnimationId animation_ = 0;
};
