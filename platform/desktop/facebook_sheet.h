// The desktop plug-in's sheets (sign-in, feed, app requests): a modal card on the top layer with a
// title, a line on what it is for, an optional message, text fields when it is a form, one button
// per choice and "Cancel". Drawn in the system font, like the platform's other native views.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/display.h"
#include "platform/text_field.h"

namespace platform {

class FacebookSheet {
 public:
  FacebookSheet(Stage& stage, std::string title, std::string purpose);
  ~FacebookSheet();
  FacebookSheet(const FacebookSheet&) = delete;
  FacebookSheet& operator=(const FacebookSheet&) = delete;

  // Each choice is one full-width button; `retry` (when set) adds "Retry" under a message.
  struct Choice {
    std::string label;
    std::function<void()> onTap;
    bool primary = true;  // false: drawn grey, as "Cancel" (a way back)
  };
  void showMessage(const std::string& message, std::function<void()> retry = {});
  void showChoices(const std::vector<Choice>& choices, const std::string& message = "");
  // A form: its fields above the choices, the first empty one with the keyboard. Return in the
  // last field is a tap on the first choice. The fields keep what was typed while the same form
  // shows again with another message.
  struct Field {
    std::string placeholder;
    bool password = false;
  };
  void showForm(const std::vector<Field>& fields, const std::vector<Choice>& choices,
                const std::string& message = "");
  std::string fieldText(std::size_t index) const;
  void setFieldText(std::size_t index, const std::string& text);
  void onCancel(std::function<void()> cancel) { cancel_ = std::move(cancel); }
  // A picture above the message (the feed sheet's post), shown from now on.
  void showPicture(const std::filesystem::path& file);

 private:
  void rebuild(const std::string& message, const std::vector<Choice>& choices,
               std::function<void()> retry);
  void draw();
  std::shared_ptr<DisplayObject> button(Group& into, const std::string& label, double y,
                                        bool primary, std::function<void()> onTap);

  Stage& stage_;
  std::string title_, purpose_;
  std::shared_ptr<Group> view_;
  std::function<void()> cancel_;
  std::optional<std::filesystem::path> picture_;
  // What the card shows now, for a rebuild when the picture comes.
  std::string message_;
  std::vector<Choice> choices_;
  std::function<void()> retry_;
  std::vector<std::shared_ptr<TextField>> fields_;
};

}  // namespace platform
