// The display tree as data: the JSON dump behind --dump-ui and the finders UI tests and scripts
// use to reach an object by what it shows.
#pragma once

#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/display.h"

namespace platform {

// One node per object: kind, name, text (texts) or label (buttons), rect in content points
// {x, y, width, height}, visible, and children (groups).
nlohmann::json dumpTree(const Stage& stage);

// The text an object shows: a Text's text, a Button's label, a TextBox's text; else "".
std::string shownText(const DisplayObject& object);

// The frontmost effectively visible object whose shown text equals (or, `contains`, includes)
// `text`, or null. Objects clipped away (scrolled out of a list) do not count.
DisplayObject* findByText(Stage& stage, std::string_view text, bool contains = false);
// Every such object, frontmost first: a board with two tiles of one letter gives both.
std::vector<DisplayObject*> findAllByText(Stage& stage, std::string_view text,
                                          bool contains = false);
// The frontmost effectively visible object of that name, or null.
DisplayObject* findByName(Stage& stage, std::string_view name);
// Every such object, frontmost first.
std::vector<DisplayObject*> findAllByName(Stage& stage, std::string_view name);

}  // namespace platform
