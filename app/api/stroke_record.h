// A canvas's strokes as the record of how the drawing was drawn (quillora/stroke_record.h), sent
// with the drawing and fetched by the guesser to watch it drawn.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/canvas.h"

namespace api {

// The record of `strokes` (drawing screen coordinates), times counted from the first point. None
// when it would be past the record's bounds: the drawing then goes without it.
std::optional<std::string> strokeRecord(const std::vector<platform::Stroke>& strokes);

// The strokes of a record from the server, every point timed; none unless it is a whole record
// within the bounds.
std::optional<std::vector<platform::Stroke>> strokesOfRecord(std::string_view bytes);

}  // namespace api
