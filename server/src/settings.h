// The server's settings: the deploy-time table the app shares (config/settings.json) and the
// server-only table (config/server.json). Both are compiled in and can be replaced by files.
#pragma once

#include <cstddef>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>

#include "db.h"

namespace quillora::server {

struct Settings {
  nlohmann::json app;     // apiUser, apiPassword, fbAppId, graphBase, pushBase, pushAppId, ...
  nlohmann::json server;  // pushSecret, fbAppSecret, uploadLimitBytes, threads, ...

  std::string apiUser() const;
  std::string apiPassword() const;
  std::string fbAppId() const;
  std::string pushAppId() const;
  std::string pushSecret() const;
  std::string operatorSecret() const;  // "" turns the operator's status route off
  std::string graphBase() const;       // "" means this server's own "graph/"
  std::string pushBase() const;        // "" means this server's own "push/"
  size_t uploadLimitBytes() const;
  size_t threads() const;    // workers that run the handlers
  size_t ioThreads() const;  // threads that carry the connections
  int startingCoins() const;
  int startingBombs() const;

  // Limits of the connection core (see http::Limits).
  size_t maxConnections() const;
  size_t maxConnectionsPerAddress() const;
  int64_t handshakeMs() const;
  int64_t headerMs() const;
  int64_t idleMs() const;
  bool reusePort() const;
  size_t bodyBudgetBytes() const;  // all bodies in flight, together
  size_t bodyMinRate() const;      // bytes a second a body keeps to after its first 5 s
  size_t uploadQueue() const;      // uploads that may wait for a decode

  // Limits of play, per player.
  int64_t gamesPerHour() const;
  int64_t maxSessionsPerPlayer() const;  // also the longest sessions list sent
  // Flow limits, each a number of events in a window of seconds (see flow_limits.h).
  int64_t turnsPerHour() const;              // ends of guessing turns, per player
  int64_t uploadsPerHour() const;            // pictures, per player
  int64_t unknownSignInsPerAddress() const;  // sign-ins with unknown tokens, per 10 minutes
  int64_t strangerChallengesPerDay() const;  // new games from non-friends, per player
  // A game with no move for this many days ends by itself; the sweep that ends them (and drops
  // spent flow counts) runs every `sweepSeconds`.
  int64_t idleGameDays() const;
  int64_t sweepSeconds() const;
  // How long a Graph answer is kept, and so how long a remembered proof holds unchecked.
  int64_t graphCacheSeconds() const;
  size_t listCacheBytes() const;
  int pictureDecodes() const;  // uploads decoded at once

  // PostgreSQL: the pool of each instance, how long a request waits for a free connection, and
  // what every connection is given (see PostgresOptions).
  size_t databaseConnections() const;
  // The stand-ins' own pool on the same database: a route holding one of the game's connections
  // asks the Graph stand-in in process, which must not wait for another of the same pool.
  size_t databaseStandInConnections() const;
  PostgresOptions postgresOptions(const std::string& applicationName) const;

  // Notifications: threads sending them, and how many may wait to be sent.
  size_t pushSenders() const;
  size_t pushQueueLimit() const;

  // Everything both stand-ins may want, merged (server values win).
  nlohmann::json merged() const;
};

// Built-in tables overridden key by key by the files given (empty path: none).
Settings loadSettings(const std::filesystem::path& appFile,
                      const std::filesystem::path& serverFile);

}  // namespace quillora::server
