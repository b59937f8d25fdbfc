#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>

#include "files_atomic.h"
#include "platform/files.h"
#include "platform/json_reader.h"

namespace platform {

// The file is read once; from then on the map is the truth and every change rewrites the file.
KeyValueStore::KeyValueStore(std::filesystem::path file) : file_(std::move(file)) {
  std::ifstream in(file_, std::ios::binary);
  if (!in) return;
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  auto doc = readJsonObject(text);
  if (!doc) return;
  for (auto& [key, value] : doc->items()) {
    if (value.is_string()) values_[key] = value.get<std::string>();
  }
}

std::optional<std::string> KeyValueStore::get(const std::string& key) const {
  auto it = values_.find(key);
  if (it == values_.end()) return std::nullopt;
  return it->second;
}

void KeyValueStore::set(const std::string& key, const std::string& value) {
  values_[key] = value;
  save();
}

void KeyValueStore::erase(const std::string& key) {
  if (values_.erase(key) != 0) save();
}

void KeyValueStore::save() const {
  nlohmann::json doc(values_);
  // Replace invalid UTF-8 rather than throw: a stored text must never bring the app down.
  detail::writeFileAtomic(file_, doc.dump(2, ' ', false, nlohmann::json::error_handler_t::replace));
}

}  // namespace platform
