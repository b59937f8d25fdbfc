#include "platform/json_reader.h"

namespace platform {

namespace {

// One pass over the text, counting open brackets outside strings: linear and without recursion,
// so even a text that is nothing but "[" costs only its length.
bool nestsWithin(std::string_view text, int maxDepth) {
  int depth = 0;
  bool inString = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (inString) {
      if (c == '\\')
        ++i;  // the escaped character cannot end the string
      else if (c == '"')
        inString = false;
    } else if (c == '"') {
      inString = true;
    } else if (c == '[' || c == '{') {
      if (++depth > maxDepth) return false;
    } else if (c == ']' || c == '}') {
      --depth;  // unbalanced text is the parser's to refuse
    }
  }
  return true;
}

}  // namespace

std::optional<nlohmann::json> readJson(std::string_view text, const JsonLimits& limits) {
  if (text.size() > limits.maxBytes || !nestsWithin(text, limits.maxDepth)) return std::nullopt;
  try {
    auto value = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
    if (value.is_discarded()) return std::nullopt;
    return value;
  } catch (const std::exception&) {
    return std::nullopt;  // out of memory, or anything else the library may throw
  }
}

std::optional<nlohmann::json> readJsonObject(std::string_view text, const JsonLimits& limits) {
  auto value = readJson(text, limits);
  if (!value || !value->is_object()) return std::nullopt;
  return value;
}

std::string stringField(const nlohmann::json& object, const char* key,
                        const std::string& fallback) {
  if (!object.is_object()) return fallback;
  auto it = object.find(key);
  return it != object.end() && it->is_string() ? it->get<std::string>() : fallback;
}

}  // namespace platform
