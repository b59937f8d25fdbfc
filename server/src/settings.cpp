#include "settings.h"

#include <algorithm>
#include <fstream>
#include <stdexcept>
#include <thread>

extern const char* const kBuiltInSettingsJson;
extern const char* const kBuiltInServerSettingsJson;

namespace quillora::server {

namespace {
nlohmann::json readFile(const std::filesystem::path& path) {
  std::ifstream in(path);
  if (!in) throw std::runtime_error("cannot read settings file " + path.string());
  return nlohmann::json::parse(in);
}

std::string text(const nlohmann::json& table, const char* key) {
  auto it = table.find(key);
  return it != table.end() && it->is_string() ? it->get<std::string>() : std::string();
}

int64_t number(const nlohmann::json& table, const char* key, int64_t fallback) {
  auto it = table.find(key);
  return it != table.end() && it->is_number_integer() ? it->get<int64_t>() : fallback;
}
}  // namespace

std::string Settings::apiUser() const {
  return text(app, "apiUser");
}
std::string Settings::apiPassword() const {
  return text(app, "apiPassword");
}
std::string Settings::fbAppId() const {
  return text(app, "fbAppId");
}
std::string Settings::pushAppId() const {
  return text(app, "pushAppId");
}
std::string Settings::pushSecret() const {
  return text(server, "pushSecret");
}
std::string Settings::graphBase() const {
  return text(app, "graphBase");
}
std::string Settings::pushBase() const {
  return text(app, "pushBase");
}

size_t Settings::uploadLimitBytes() const {
  return static_cast<size_t>(number(server, "uploadLimitBytes", 8 * 1024 * 1024));
}

size_t Settings::threads() const {
  // Every keep-alive connection holds a worker, so the pool is sized well above the cores.
  auto cores = std::max<size_t>(1, std::thread::hardware_concurrency());
  auto fallback = std::max<size_t>(32, cores * 8);
  return static_cast<size_t>(number(server, "threads", static_cast<int64_t>(fallback)));
}

int Settings::startingCoins() const {
  return static_cast<int>(number(server, "startingCoins", 150));
}
int Settings::startingBombs() const {
  return static_cast<int>(number(server, "startingBombs", 3));
}

nlohmann::json Settings::merged() const {
  nlohmann::json all = app;
  all.update(server);
  return all;
}

Settings loadSettings(const std::filesystem::path& appFile,
                      const std::filesystem::path& serverFile) {
  Settings settings;
  settings.app = nlohmann::json::parse(kBuiltInSettingsJson);
  settings.server = nlohmann::json::parse(kBuiltInServerSettingsJson);
  if (!appFile.empty()) settings.app.update(readFile(appFile));
  if (!serverFile.empty()) settings.server.update(readFile(serverFile));
  return settings;
}

}  // namespace quillora::server
