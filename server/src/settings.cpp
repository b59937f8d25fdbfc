/*
 * Answers each setting from two JSON tables, `app` and `server`, searched anew at every call, so a
 * change to a table shows at the next one. loadSettings fills both from the compiled-in text and
 * lays the given files over them. Most getters read through `text` or `number`, which turn a
 * missing or wrongly typed value into an empty string or the getter's fallback. Many then raise
 * the number to a least value, so that a zero or negative entry cannot get past them.
 */
#include "settings.h"

#include <algorithm>
#include <fstream>
#include <stdexcept>
#include <thread>

// Declared outside the namespace, so the definitions must be at global scope too. The pointers
// themselves are const, which would keep a definition private to its own source unless it is
// `extern` or has such a declaration in sight.
extern const char* const kBuiltInSettingsJson;
extern const char* const kBuiltInServerSettingsJson;

namespace quillora::server {

namespace {
// Throws when the file cannot be opened, and lets the parser's exception through when its content
// is not JSON, an empty file included.
nlohmann::json readFile(const std::filesystem::path& path) {
  std::ifstream in(path);
  if (!in) throw std::runtime_error("cannot read settings file " + path.string());
  return nlohmann::json::parse(in);
}

std::string text(const nlohmann::json& table, const char* key) {
  auto it = table.find(key);
  return it != table.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// Only integers count: 8 is taken, while 8.0 or "8" gives the fallback without an error.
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
std::string Settings::operatorSecret() const {
  return text(server, "operatorSecret");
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

namespace {
// hardware_concurrency may return 0 when the count is unknown; the sums built on this need at
// least 1.
size_t cores() {
  return std::max<size_t>(1, std::thread::hardware_concurrency());
}
}  // namespace

// One core gives 4 workers by default (1 + 2 is below the floor), eight cores give 10. The floor
// of 4 is for the fallback only: a configured 2 stays 2, and a configured 0 becomes 1.
size_t Settings::threads() const {
  // Connections wait for nothing here: a few workers beyond the cores cover SQLite's waits.
  const auto fallback = static_cast<int64_t>(std::max<size_t>(4, cores() + 2));
  return static_cast<size_t>(std::max<int64_t>(1, number(server, "threads", fallback)));
}

// The cap of 4 is on the fallback alone: 16 cores give 4 by default, but a configured 12 is used
// as it is.
size_t Settings::ioThreads() const {
  const auto fallback = static_cast<int64_t>(std::min<size_t>(4, cores()));
  return static_cast<size_t>(std::max<int64_t>(1, number(server, "ioThreads", fallback)));
}

size_t Settings::maxConnections() const {
  return static_cast<size_t>(number(server, "maxConnections", 10000));
}
size_t Settings::maxConnectionsPerAddress() const {
  return static_cast<size_t>(number(server, "maxConnectionsPerAddress", 256));
}
int64_t Settings::handshakeMs() const {
  return number(server, "handshakeMs", 5000);
}
int64_t Settings::headerMs() const {
  return number(server, "headerMs", 5000);
}
int64_t Settings::idleMs() const {
  return number(server, "idleMs", 30000);
}
// Read without `number` or `text`: a missing key gives false, but a value that is not a boolean
// throws instead of falling back.
bool Settings::reusePort() const {
  return server.value("reusePort", false);
}
// The default is 256 MiB (268435456 bytes).
size_t Settings::bodyBudgetBytes() const {
  return static_cast<size_t>(std::max<int64_t>(1, number(server, "bodyBudgetBytes", 256 << 20)));
}
// The default is 16384 bytes a second. Zero is let through here, while the body budget is at least
// 1.
size_t Settings::bodyMinRate() const {
  return static_cast<size_t>(std::max<int64_t>(0, number(server, "bodyMinRate", 16 << 10)));
}
size_t Settings::uploadQueue() const {
  return static_cast<size_t>(std::max<int64_t>(0, number(server, "uploadQueue", 64)));
}
// For this and the play and flow limits after it, a configured 0 or negative number means 1, so 0
// cannot be used to switch one off or to forbid the action.
int64_t Settings::gamesPerHour() const {
  return std::max<int64_t>(1, number(server, "gamesPerHour", 60));
}
int64_t Settings::maxSessionsPerPlayer() const {
  return std::max<int64_t>(1, number(server, "maxSessionsPerPlayer", 200));
}
int64_t Settings::turnsPerHour() const {
  return std::max<int64_t>(1, number(server, "turnsPerHour", 40));
}
int64_t Settings::uploadsPerHour() const {
  return std::max<int64_t>(1, number(server, "uploadsPerHour", 60));
}
int64_t Settings::unknownSignInsPerAddress() const {
  return std::max<int64_t>(1, number(server, "unknownSignInsPerAddress", 20));
}
int64_t Settings::strangerChallengesPerDay() const {
  return std::max<int64_t>(1, number(server, "strangerChallengesPerDay", 5));
}
int64_t Settings::idleGameDays() const {
  return std::max<int64_t>(1, number(server, "idleGameDays", 14));
}
int64_t Settings::sweepSeconds() const {
  return std::max<int64_t>(1, number(server, "sweepSeconds", 300));
}
int64_t Settings::graphCacheSeconds() const {
  return std::max<int64_t>(0, number(server, "graphCacheSeconds", 300));
}
size_t Settings::listCacheBytes() const {
  return static_cast<size_t>(number(server, "listCacheBytes", 64 << 20));
}
// Half the cores, but at least 2 by default: 2 cores give 2 and 12 give 6. A configured 1 is
// respected.
int Settings::pictureDecodes() const {
  const auto fallback = static_cast<int64_t>(std::max<size_t>(2, cores() / 2));
  return static_cast<int>(std::max<int64_t>(1, number(server, "pictureDecodes", fallback)));
}

size_t Settings::databaseConnections() const {
  // A handler holds a connection only while it runs: a few cover many workers, and every
  // instance's count adds up against PostgreSQL's max_connections, whatever its cores.
  return static_cast<size_t>(std::max<int64_t>(1, number(server, "databaseConnections", 8)));
}

size_t Settings::databaseStandInConnections() const {
  return static_cast<size_t>(std::max<int64_t>(1, number(server, "databaseStandInConnections", 4)));
}

PostgresOptions Settings::postgresOptions(const std::string& applicationName) const {
  PostgresOptions options;
  options.applicationName = applicationName;
  options.connectTimeoutSeconds =
      static_cast<int>(number(server, "databaseConnectTimeoutSeconds", 5));
  options.statementTimeoutMs =
      static_cast<int>(std::max<int64_t>(0, number(server, "databaseStatementTimeoutMs", 10000)));
  options.lockTimeoutMs =
      static_cast<int>(std::max<int64_t>(0, number(server, "databaseLockTimeoutMs", 3000)));
  options.keepaliveIdleSeconds = static_cast<int>(number(server, "databaseKeepaliveSeconds", 10));
  options.leaseWait =
      std::chrono::milliseconds(std::max<int64_t>(0, number(server, "databaseWaitMs", 5000)));
  // "auto", an empty string, a missing key and a value that is not a string all leave the mode
  // PostgresOptions starts with. Any other unknown word throws, so a misspelt mode is not silently
  // taken for "auto".
  const std::string statements = text(server, "databaseStatements");
  if (statements == "prepared") {
    options.statements = Statements::Prepared;
  } else if (statements == "unnamed") {
    options.statements = Statements::Unnamed;
  } else if (!statements.empty() && statements != "auto") {
    throw std::runtime_error("databaseStatements must be \"auto\", \"prepared\" or \"unnamed\"");
  }
  return options;
}

size_t Settings::pushSenders() const {
  return static_cast<size_t>(std::max<int64_t>(1, number(server, "pushSenders", 4)));
}
size_t Settings::pushQueueLimit() const {
  return static_cast<size_t>(std::max<int64_t>(1, number(server, "pushQueueLimit", 10000)));
}

int Settings::startingCoins() const {
  return static_cast<int>(number(server, "startingCoins", 150));
}
int Settings::startingBombs() const {
  return static_cast<int>(number(server, "startingBombs", 3));
}

// Works on a copy, so neither table changes. The order matters: `server` is laid over `app`, and a
// key in both keeps the server's value. The merge is by top-level key, so a nested object is
// replaced whole.
nlohmann::json Settings::merged() const {
  nlohmann::json all = app;
  all.update(server);
  return all;
}

// The built-in tables go in first, so a file needs to hold only the keys it changes: one with just
// "threads" leaves the other server settings as built in. A nested object in a file replaces the
// built-in one whole. A named file that is missing, is not JSON or does not hold an object at its
// top level makes this throw; only an empty path is skipped.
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
