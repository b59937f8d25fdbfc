// The desktop sign-in sheet: a modal card on the top layer with one button per test user and
// "Cancel", or a short message while the list loads or when it could not be had. Drawn in the
// system font, like the platform's other native views.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/display.h"

namespace platform {

class SignInSheet {
 public:
  explicit SignInSheet(Stage& stage);
  ~SignInSheet();
  SignInSheet(const SignInSheet&) = delete;
  SignInSheet& operator=(const SignInSheet&) = delete;

  // Each choice is one full-width button; `retry` (when set) adds "Retry" under a message.
  struct Choice {
    std::string label;
    std::function<void()> onTap;
  };
  void showMessage(const std::string& message, std::function<void()> retry = {});
  void showChoices(const std::vector<Choice>& choices);
  void onCancel(std::function<void()> cancel) { cancel_ = std::move(cancel); }

 private:
  void rebuild(const std::string& message, const std::vector<Choice>& choices,
               std::function<void()> retry);
  std::shared_ptr<DisplayObject> button(Group& into, const std::string& label, double y,
                                        bool primary, std::function<void()> onTap);

  Stage& stage_;
  std::shared_ptr<Group> view_;
  std::function<void()> cancel_;
};

}  // namespace platform
