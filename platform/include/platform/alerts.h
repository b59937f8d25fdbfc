// Native alerts: a title, a message and buttons, drawn on the stage's top layer above everything.
// An alert is modal (touches reach only its buttons) and never blocks the loop: show() returns at
// once and the completion runs later, when a button is released.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace platform {

class Stage;
class Group;

using AlertId = std::int64_t;

struct AlertInfo {
  AlertId id = 0;
  std::string title;
  std::string message;
  std::vector<std::string> buttons;
};

class Alerts {
 public:
  // index: 1 for the first button, 2 for the second...; 0 when the alert was cancelled.
  using Completion = std::function<void(int index)>;

  explicit Alerts(Stage& stage);
  ~Alerts();
  Alerts(const Alerts&) = delete;
  Alerts& operator=(const Alerts&) = delete;

  // Alerts stack: the newest is on top and takes the touches.
  AlertId show(const std::string& title, const std::string& message,
               const std::vector<std::string>& buttons, Completion completion = {});
  // Closes the alert; its completion runs with 0. Unknown ids are ignored.
  void cancel(AlertId id);
  // Presses button `index` (1-based) of the top alert, as a tap on it would. False when no alert
  // shows or there is no such button.
  bool answer(int index);

  // The alerts showing, oldest first.
  std::vector<AlertInfo> showing() const;

  // Frees closed alerts' pictures; the loop calls it between handlers.
  void collect() { closed_.clear(); }

 private:
  struct Open;
  void close(AlertId id, int index);
  std::shared_ptr<Group> build(const AlertInfo& info);

  Stage& stage_;
  AlertId nextId_ = 1;
  std::vector<std::unique_ptr<Open>> open_;
  std::vector<std::shared_ptr<Group>> closed_;
};

}  // namespace platform
