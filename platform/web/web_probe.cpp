// What the browser tests read of the running game, as the headless tests read it through the
// UI driver: the screen showing and where a text is shown. Nothing the page shows comes from
// here; the tests call these through the module (ccall).
#include <emscripten.h>

#include <string>

#include "platform/display.h"
#include "platform/engine.h"
#include "platform/ui_tree.h"

extern "C" {

// The current scene's name ("" before the first).
EMSCRIPTEN_KEEPALIVE const char* quillora_probe_scene() {
  static std::string scene;
  scene = platform::Engine::exists() ? platform::Engine::current().scenes().currentScene() : "";
  return scene.c_str();
}

// Where the first object showing `text` is, in content points: "x y width height", or "" when
// no such object is in view. `contains`: a part of its text is enough.
EMSCRIPTEN_KEEPALIVE const char* quillora_probe_find(const char* text, int contains) {
  static std::string found;
  found.clear();
  if (!platform::Engine::exists()) return "";
  auto& engine = platform::Engine::current();
  if (auto* object = platform::findByText(engine.stage(), text, contains != 0)) {
    const platform::Rect r = object->contentBounds();
    found = std::to_string(r.x) + " " + std::to_string(r.y) + " " + std::to_string(r.width) + " " +
            std::to_string(r.height);
  }
  return found.c_str();
}

// Where the first object of this name is (the pictures a screen names, "newphoto"), as
// quillora_probe_find says it.
EMSCRIPTEN_KEEPALIVE const char* quillora_probe_named(const char* name) {
  static std::string found;
  found.clear();
  if (!platform::Engine::exists()) return "";
  if (auto* object = platform::findByName(platform::Engine::current().stage(), name)) {
    const platform::Rect r = object->contentBounds();
    found = std::to_string(r.x) + " " + std::to_string(r.y) + " " + std::to_string(r.width) + " " +
            std::to_string(r.height);
  }
  return found.c_str();
}

// The display tree, as --dump-ui writes it.
EMSCRIPTEN_KEEPALIVE const char* quillora_probe_tree() {
  static std::string tree;
  tree = platform::Engine::exists() ? platform::Engine::current().uiTree().dump(
                                          -1, ' ', false, nlohmann::json::error_handler_t::replace)
                                    : "null";
  return tree.c_str();
}
}
