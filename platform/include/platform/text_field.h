// A one-line text field: the keyboard's text at a caret, a selection, paste, the input method's
// composition (shown underlined until committed, as for Chinese or Japanese), and a password
// mode that shows dots. One field at a time has the keyboard's focus; the backends hand it what
// is typed (the window system's text input on the desktop, `type "TEXT"` in a headless script).
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "platform/display.h"
#include "platform/keys.h"

namespace platform {

struct TextFieldOptions {
  double x = 0, y = 0, width = 240, height = 34;
  std::string placeholder = {};  // shown grey while the field is empty
  bool password = false;
  std::size_t maxCharacters = 64;  // what typing or pasting adds beyond this is dropped
  double fontSize = 15;
  std::string name = {};
  std::function<void(const std::string& text)> onChange = {};
  std::function<void()> onSubmit = {};  // Return
};

class TextField : public Group {
 public:
  static std::shared_ptr<TextField> create(TextFieldOptions options);
  ~TextField() override;
  const char* kind() const override { return "textfield"; }

  const std::string& text() const { return text_; }
  bool password() const { return options_.password; }
  void setText(std::string text);

  // The field the keyboard types into, if any; a field removed from the display list loses it.
  static TextField* focused();
  void focus();
  void blur();
  bool hasFocus() const { return focused() == this; }

  // What the keyboard does. `input` puts committed text at the caret in place of the selection
  // (line breaks and other control characters are dropped); `compose` shows the input method's
  // text in progress ("" ends it); `key` takes editing keys ("backspace", "delete", "left",
  // "right", "home", "end", "return", with shift to select, ctrl+a, ctrl+c, ctrl+x, ctrl+v) and
  // gives whether it used the key.
  void input(const std::string& text);
  void compose(const std::string& text);
  bool key(const KeyEvent& event);

  // The caret and the selection's other end, in bytes of text().
  std::size_t caret() const { return caret_; }
  std::pair<std::size_t, std::size_t> selection() const;
  void select(std::size_t anchor, std::size_t caret);
  // Where the caret is drawn, in content points: the input method puts its window beside it.
  Rect caretArea() const;

  // The clipboard, which the window backend provides; by default one kept in memory.
  static void setClipboard(std::function<std::string()> read,
                           std::function<void(const std::string&)> write);

 private:
  TextField() = default;
  void redraw();
  std::string shown(const std::string& text) const;  // dots in password mode
  double widthOf(const std::string& text) const;
  std::size_t caretAt(double x) const;
  void replaceSelection(const std::string& text);
  void changed();

  TextFieldOptions options_;
  std::string text_, composition_;
  std::size_t caret_ = 0, anchor_ = 0;
  double scroll_ = 0;  // how far the text is moved left so that the caret shows
  std::shared_ptr<RectShape> box_, selectionBox_, caretBar_, underline_;
  std::shared_ptr<Text> label_, placeholder_;
  std::shared_ptr<Group> inner_;
};

}  // namespace platform
