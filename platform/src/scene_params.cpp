/*
 * Keeps named JSON values and reads them back raw, as text or as a number, converting where it
 * can, so 5 and "5" can each be read either way.
 */
#include "platform/scene.h"

namespace platform {

SceneParams& SceneParams::set(const std::string& name, nlohmann::json value) {
  values_[name] = std::move(value);
  return *this;
}

std::optional<nlohmann::json> SceneParams::get(const std::string& name) const {
  auto it = values_.find(name);
  if (it == values_.end()) return std::nullopt;
  return it->second;
}

// The fallback is for a missing name only; other kinds come back as JSON text, such as "true" or
// "null".
std::string SceneParams::string(const std::string& name, const std::string& fallback) const {
  auto it = values_.find(name);
  if (it == values_.end()) return fallback;
  if (it->second.is_string()) return it->second.get<std::string>();
  if (it->second.is_number_integer()) return std::to_string(it->second.get<long long>());
  return it->second.dump();
}

double SceneParams::number(const std::string& name, double fallback) const {
  auto it = values_.find(name);
  if (it == values_.end()) return fallback;
  if (it->second.is_number()) return it->second.get<double>();
  if (it->second.is_string()) {
    const std::string& text = it->second.get_ref<const std::string&>();
    try {
      std::size_t used = 0;
      const double value = std::stod(text, &used);
      // Accepts only a fully used text: "12px" uses 2 of 4 characters and gives the fallback.
      if (used == text.size()) return value;
    } catch (const std::exception&) {
    }
  }
  return fallback;
}

}  // namespace platform
