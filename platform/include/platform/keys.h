// Hardware key events. On the desktop Escape and Backspace are the phone's back key.
#pragma once

#include <functional>
#include <string>

namespace platform {

struct KeyEvent {
  std::string name;   // "back", or the key's own name in lower case ("f1", "volumeup", "a")
  std::string phase;  // "down" or "up"
  // Held with the key; a text field's editing keys use them (ctrl+v, shift+left).
  bool ctrl = false, shift = false;
};

// "ctrl+v", "shift+left" or "backspace" as the event of that key with those held.
KeyEvent keyNamed(const std::string& spelled, const std::string& phase);

// Returns whether the app handled the event. An unhandled back key gets the platform's default
// treatment: the app quits when the back key's "up" is not handled (the default acts on release,
// as a phone's system does, so a screen's handler on "down" runs first).
using KeyHandler = std::function<bool(const KeyEvent&)>;

}  // namespace platform
