// Procedural profile pictures for the Graph stand-in's test users.
#pragma once

#include <string>
#include <string_view>

namespace quillora::standin {

// A square JPEG of a simple face; the same seed always gives the same picture.
std::string drawPortrait(std::string_view seed, int size = 200);

}  // namespace quillora::standin
