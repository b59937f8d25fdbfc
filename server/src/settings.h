// The server's settings: the deploy-time table the app shares (config/settings.json) and the
// server-only table (config/server.json). Both are compiled in and can be replaced by files.
#pragma once

#include <cstddef>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>

namespace quillora::server {

struct Settings {
  nlohmann::json app;     // apiUser, apiPassword, fbAppId, graphBase, pushBase, pushAppId, ...
  nlohmann::json server;  // pushSecret, fbAppSecret, uploadLimitBytes, threads, ...

  std::string apiUser() const;
  std::string apiPassword() const;
  std::string fbAppId() const;
  std::string pushAppId() const;
  std::string pushSecret() const;
  std::string graphBase() const;  // "" means this server's own "graph/"
  std::string pushBase() const;   // "" means this server's own "push/"
  size_t uploadLimitBytes() const;
  size_t threads() const;
  int startingCoins() const;
  int startingBombs() const;

  // Everything both stand-ins may want, merged (server values win).
  nlohmann::json merged() const;
};

// Built-in tables overridden key by key by the files given (empty path: none).
Settings loadSettings(const std::filesystem::path& appFile,
                      const std::filesystem::path& serverFile);

}  // namespace quillora::server
