// The one way JSON from outside is read: replies, push payloads, stored files.
//
// The JSON library parses and destroys values without recursion, but copying, printing and
// comparing a value recurse once per level, as does any walk the game writes over a reply. A text
// that nests deeper than the game's own replies ever do, or is larger than any of them, is
// refused before it is parsed, so every value that gets past here is safe to walk.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace platform {

// The game's replies nest four levels deep; its largest, a list of 3,000 games, is about a
// megabyte. Parsed, a text can take some 30 times its size (2 MB of "{}," make 60 MB of values),
// so the size limit is what bounds the memory a reply can take.
inline constexpr int kJsonMaxDepth = 64;
inline constexpr std::size_t kJsonMaxBytes = 2 * 1024 * 1024;

struct JsonLimits {
  int maxDepth = kJsonMaxDepth;
  std::size_t maxBytes = kJsonMaxBytes;
};

// The value of `text`; none when it is not JSON, is longer than maxBytes or nests deeper than
// maxDepth. Never throws.
std::optional<nlohmann::json> readJson(std::string_view text, const JsonLimits& limits = {});
// The same, for a text that must be one JSON object.
std::optional<nlohmann::json> readJsonObject(std::string_view text, const JsonLimits& limits = {});

// A field of an object when it is a JSON string, else `fallback` (never throws on a wrong type).
std::string stringField(const nlohmann::json& object, const char* key,
                        const std::string& fallback = "");

}  // namespace platform
