/*
 * Operates the interface from code by finding objects on the engine's stage, by text or by name,
 * and sending the engine touch and key events. Taps on an object look it up first and aim at the
 * centre of its content bounds; if the lookup gives null, they return false and send nothing.
 * Typed text takes another path, straight into the focused text field. A touch started with
 * touchBegan stays down until the caller sends its end through touchAt.
 */
#include "platform/display.h"
#include "platform/testing.h"
#include "platform/text_field.h"
#include "platform/ui_tree.h"

namespace platform {
namespace {

constexpr std::int64_t driverTouchId = 900;  // apart from the mouse's and fingers' ids

}  // namespace

// nth counts from 1, and a value below 1 or past the last match gives null.
DisplayObject* UiDriver::find(std::string_view text, bool contains, int nth) const {
  if (nth == 1) return findByText(engine_.stage(), text, contains);
  const auto all = findAllByText(engine_.stage(), text, contains);
  if (nth < 1 || static_cast<std::size_t>(nth) > all.size()) return nullptr;
  return all[static_cast<std::size_t>(nth - 1)];
}

DisplayObject* UiDriver::findNamed(std::string_view name, int nth) const {
  if (nth == 1) return findByName(engine_.stage(), name);
  const auto all = findAllByName(engine_.stage(), name);
  if (nth < 1 || static_cast<std::size_t>(nth) > all.size()) return nullptr;
  return all[static_cast<std::size_t>(nth - 1)];
}

void UiDriver::touchAt(TouchPhase phase, double x, double y) {
  engine_.touch(TouchEvent{.phase = phase, .x = x, .y = y, .id = driverTouchId});
}

void UiDriver::tapAt(double x, double y) {
  touchAt(TouchPhase::Began, x, y);
  touchAt(TouchPhase::Ended, x, y);
}

bool UiDriver::tap(std::string_view text, bool contains, int nth) {
  DisplayObject* object = find(text, contains, nth);
  if (!object) return false;
  const Point c = object->contentBounds().center();
  tapAt(c.x, c.y);
  return true;
}

bool UiDriver::tapNamed(std::string_view name, int nth) {
  DisplayObject* object = findNamed(name, nth);
  if (!object) return false;
  const Point c = object->contentBounds().center();
  tapAt(c.x, c.y);
  return true;
}

bool UiDriver::touchBegan(std::string_view text, bool contains) {
  DisplayObject* object = find(text, contains);
  if (!object) return false;
  const Point c = object->contentBounds().center();
  touchAt(TouchPhase::Began, c.x, c.y);
  return true;
}

void UiDriver::drag(double x1, double y1, double x2, double y2, int steps) {
  // At least one move is sent, and the last lands on the end point: from 0 to 100 in 4 steps gives
  // 25, 50, 75, 100.
  steps = std::max(1, steps);
  touchAt(TouchPhase::Began, x1, y1);
  for (int i = 1; i <= steps; ++i) {
    const double t = static_cast<double>(i) / steps;
    touchAt(TouchPhase::Moved, x1 + (x2 - x1) * t, y1 + (y2 - y1) * t);
  }
  touchAt(TouchPhase::Ended, x2, y2);
}

bool UiDriver::key(const std::string& name) {
  // Only the answer to the press is returned; the release is sent either way.
  const bool handled = engine_.key(keyNamed(name, "down"));
  engine_.key(keyNamed(name, "up"));
  return handled;
}

bool UiDriver::type(const std::string& text) {
  TextField* field = TextField::focused();
  if (!field) return false;
  field->input(text);
  return true;
}

}  // namespace platform
