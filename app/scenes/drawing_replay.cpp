/*
 * Plays recorded strokes on a canvas by running one animation over the replay's own time. Each
 * animation step goes through showAt, which asks the clock how many points are due, has the player
 * draw them and sets the bar's width. faster() and skip() cancel the running animation and
 * continue from atMs_ or jump to the finish; both routes close in end(). A non-zero animation_ is
 * what counts as playing.
 */
#include "scenes/drawing_replay.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "scenes/furniture.h"

namespace {
constexpr double kBarHeight = 4, kBarGap = 3;
constexpr double kButtonWidth = 58, kButtonHeight = 36, kButtonGap = 8, kButtonFont = 15;
}  // namespace

DrawingReplay::DrawingReplay(platform::Group& parent, Options options)
    : ended_(std::move(options.ended)) {
  layer_ = parent.insert(platform::Group::create());
  layer_->setName("replay");
  auto canvas = layer_->insert(platform::Canvas::create());
  canvas->setName("replaycanvas");
  canvas->setPicture(std::move(options.picture));
  player_.emplace(canvas, std::move(options.strokes), kDrawnSquare, options.box);
  // The clock is built from the player's point times, so the player has to exist first.
  clock_.emplace(player_->times());

  controls_ = layer_->insert(platform::Group::create());
  const auto& box = options.box;
  auto track = controls_->insert(
      platform::RectShape::create(box.x, box.bottom() + kBarGap, box.width, kBarHeight));
  track->setFillColor(platform::Color::rgb(0.85, 0.8, 0.7));
  barWidth_ = box.width;
  bar_ =
      controls_->insert(platform::RectShape::create(box.x, box.bottom() + kBarGap, 0, kBarHeight));
  bar_->setFillColor(furniture::ink());
  bar_->setName("replayprogress");
  const auto [x, y] = options.controls;
  furniture::gameButton(*controls_, {.label = "2×",
                                     .x = x,
                                     .y = y,
                                     .width = kButtonWidth,
                                     .height = kButtonHeight,
                                     .fontSize = kButtonFont,
                                     .onRelease = [this] { faster(); }})
      ->setName("replayfaster");
  // In a row, "Skip" starts 58 + 8 = 66 points to the right of "2×"; otherwise 36 + 8 = 44 points
  // below it.
  const bool row = options.controlsInARow;
  furniture::gameButton(*controls_, {.label = "Skip",
                                     .x = row ? x + kButtonWidth + kButtonGap : x,
                                     .y = row ? y : y + kButtonHeight + kButtonGap,
                                     .width = kButtonWidth,
                                     .height = kButtonHeight,
                                     .fontSize = kButtonFont,
                                     .onRelease = [this] { skip(); }})
      ->setName("replayskip");
  showAt(0);
  play();
}

DrawingReplay::~DrawingReplay() {
  // The animation's callbacks hold `this`, so it has to be stopped before the members go.
  platform::animator().cancel(animation_);
  layer_->removeSelf();
}

void DrawingReplay::faster() {
  if (!playing() || speed_ > 1) return;
  speed_ = 2;
  platform::animator().cancel(animation_);
  play();
}

void DrawingReplay::skip() {
  if (!playing()) return;
  platform::animator().cancel(animation_);
  showAt(clock_->durationMs());
  end();
}

double DrawingReplay::progress() const {
  const double whole = clock_->durationMs();
  // A replay without duration counts as complete, which also avoids dividing by zero.
  return whole > 0 ? std::min(1.0, atMs_ / whole) : 1.0;
}

void DrawingReplay::setVisible(bool visible) {
  layer_->setVisible(visible);
}

// Animates from atMs_ to the end. With 10000 ms in all, 4000 shown and speed 2, the remaining 6000
// take 3000 ms, and p = 0.5 shows 7000. At least 1 ms is asked for, so an empty recording also
// finishes through end().
void DrawingReplay::play() {
  const double from = atMs_, left = clock_->durationMs() - atMs_;
  const int ms = static_cast<int>(std::ceil(left / speed_));
  animation_ = platform::animator().start(
      std::max(ms, 1), [this, from, left](double p) { showAt(from + p * left); },
      [this] { end(); });
}

void DrawingReplay::showAt(double ms) {
  atMs_ = ms;
  player_->showUpTo(clock_->pointsAt(ms));
  bar_->setSize(barWidth_ * progress(), kBarHeight);
}

void DrawingReplay::end() {
  // Cleared first, so playing() is already false when ended_ runs.
  animation_ = 0;
  player_->showUpTo(player_->pointCount());
  controls_->setVisible(false);
  if (ended_) ended_();
}
