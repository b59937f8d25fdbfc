// quillora-server as an object: the game API under /api/v1/, the Graph stand-in under /graph/
// and the push stand-in under /push/, over TLS on one port (server/http). Tests and the bench run
// it in-process; main.cpp runs it as a program.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "settings.h"

namespace quillora::server {

struct ServerOptions {
  std::filesystem::path dataDir;
  std::string host = "127.0.0.1";
  int port = 0;                             // 0 picks a free port
  std::filesystem::path certFile, keyFile;  // empty: a self-signed pair in the data dir
  // The names and addresses other machines reach the server by, which a self-signed certificate
  // covers besides 127.0.0.1 and localhost; listening on every interface adds the machine's own.
  std::vector<std::string> publicNames;
  std::filesystem::path settingsFile, serverSettingsFile;  // empty: the built-in tables
  std::filesystem::path contentFile;  // empty: the repo's server/content/categories.json
  // The browser game's files (scripts/web-build's play/ folder), served at /play/; empty: none.
  std::filesystem::path playDir;
  // A PostgreSQL URL ("postgresql://..."), shared by several instances; empty: the data dir's
  // own SQLite file. The Graph and push stand-ins stay in the data dir either way.
  std::string database;
  bool log = true;  // the request log; errors and notices are always written
  // The instance's name in every log line and in PostgreSQL's pg_stat_activity; empty: the
  // machine's name and the port ("web1:8443").
  std::string name;
  // At start, a database that cannot be reached is tried again after each pause, longer each
  // time; this waits out a pause and gives false to give up (the program was told to stop).
  std::function<bool(std::chrono::milliseconds)> pause;
};

class GameServer {
 public:
  explicit GameServer(ServerOptions options);
  ~GameServer();
  GameServer(const GameServer&) = delete;
  GameServer& operator=(const GameServer&) = delete;

  // Binds and serves on a background thread; gives the port.
  int start();
  // Finishes the requests in flight, then closes everything. Safe to call twice.
  void stop();

  int port() const { return port_; }
  size_t openConnections() const;
  std::string root() const;  // "https://host:port/"
  const std::filesystem::path& certFile() const { return options_.certFile; }
  const Settings& settings() const;

 private:
  struct Impl;
  ServerOptions options_;
  std::unique_ptr<Impl> impl_;
  int port_ = 0;
};

std::filesystem::path databaseFile(const std::filesystem::path& dataDir);
// The database the game's tables are in: the URL when one is given, else the data dir's file.
std::string databaseLocation(const std::string& url, const std::filesystem::path& dataDir);

}  // namespace quillora::server
