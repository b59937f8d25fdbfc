// The real game server on a free loopback port with a temporary data dir, and a client that
// talks to it over verified TLS the way the app does. Its tables are in the data dir's SQLite
// file, or in a PostgreSQL schema of its own on the tests' throw-away cluster; a second
// instance can join a first on the same PostgreSQL, in this process or as a program of its own.
#pragma once

#include <gtest/gtest.h>
#include <httplib.h>
#include <sys/types.h>

#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <ostream>
#include <string>

#include "db.h"
#include "game_server.h"

namespace quillora::server {
// How a test's name shows the engine it runs on.
inline void PrintTo(Engine engine, std::ostream* out) {
  *out << (engine == Engine::Sqlite ? "SQLite" : "PostgreSQL");
}
}  // namespace quillora::server

namespace quillora::test {

struct Player {
  std::string id, fbid, blobid, token;
};

struct Reply {
  int status = 0;  // 0 when no reply came
  nlohmann::json body;
  std::string raw;
  std::string retryAfter;  // the header, when the reply has one
};

// The PostgreSQL the tests may use: QUILLORA_TEST_DATABASE when set, else the cluster the test
// command started; nothing, with the reason, when there is none.
struct TestDatabase {
  std::optional<std::string> url;
  std::string whyNot;
};
const TestDatabase& testDatabase();

// The server tests that exercise the routes and the economy run once per engine.
inline auto bothEngines() {
  return testing::Values(server::Engine::Sqlite, server::Engine::Postgres);
}
std::string engineName(const testing::TestParamInfo<server::Engine>& info);

// Skips the test when the engine of `server` is not at hand (no PostgreSQL to test with).
#define QUILLORA_REQUIRE_RUNNING(server) \
  if (!(server).running()) GTEST_SKIP() << (server).whyNot()

class LiveServer {
 public:
  // `settings` are server settings on top of the tests' own (short polls, more coins).
  explicit LiveServer(const nlohmann::json& settings = nlohmann::json::object());
  explicit LiveServer(server::Engine engine,
                      const nlohmann::json& settings = nlohmann::json::object());
  // Another instance on `first`'s PostgreSQL database, with a data dir of its own (the
  // stand-ins' records are in the database, as the game's are). As a program of its own when
  // `ownProcess`, so that it can be killed; its log is then the data dir's `out.log`.
  // With `onePort` (in this process only) it listens on `first`'s port with `first`'s
  // certificate, both with the setting reusePort, and the kernel spreads new connections over
  // the two.
  struct Beside {
    const LiveServer& first;
    bool ownProcess = false;
    bool onePort = false;
  };
  explicit LiveServer(Beside beside, const nlohmann::json& settings = nlohmann::json::object());
  // On this PostgreSQL database as it is (a database of its own, or one behind a pooler, which
  // takes no search path), in this process or in its own.
  struct At {
    explicit At(std::string database) : database(std::move(database)) {}
    std::string database;
    bool ownProcess = false;
    bool awaitStart = true;  // false: the test calls awaitListening() when it is ready to
  };
  explicit LiveServer(At at, const nlohmann::json& settings = nlohmann::json::object());
  ~LiveServer();
  LiveServer(const LiveServer&) = delete;
  LiveServer& operator=(const LiveServer&) = delete;

  bool running() const { return port_ != 0; }
  const std::string& whyNot() const { return whyNot_; }
  server::Engine engine() const { return engine_; }

  void restart();  // stops and starts on the same data dir and database
  // What an instance in its own process has written to its standard output and error.
  std::string log() const;
  // Waits (30 s at most) for an instance in its own process to say it listens.
  void awaitListening();
  const std::string& database() const { return database_; }
  void kill();  // SIGKILL, for an instance in its own process
  const std::filesystem::path& dataDir() const { return dir_; }
  int port() const { return port_; }
  const std::filesystem::path& certFile() const { return certFile_; }
  std::string root() const { return "https://127.0.0.1:" + std::to_string(port_) + "/"; }
  std::string basic() const;  // the Authorization header's value
  size_t openConnections() const { return game_->openConnections(); }
  const server::Settings& settings() const { return settings_; }

  // The game's tables, for a test to read or change directly (as the server's own commands do).
  server::Database& tables();
  // Drawings whose pictures are kept (folders under uploads/c, or rows of `pictures`).
  size_t storedDrawings();

  // A Graph test user ("alice", "bob", "carol", "dave", or a new one made by name) signs in and,
  // unless told otherwise, agrees to the terms, as every player who plays has.
  enum class Terms { Agreed, NotYet };
  Player signIn(const std::string& who, const std::string& deviceToken = "",
                Terms terms = Terms::Agreed);
  // The same with a sign-in token from anywhere (an account's, say).
  Player signInWith(const std::string& fbid, const std::string& token, const std::string& name,
                    const std::string& deviceToken = "", Terms terms = Terms::Agreed);

  // Game API calls below api/v1/, with Basic and, when a player is given, their proof headers.
  Reply get(const std::string& path, const Player* as = nullptr);
  Reply post(const std::string& path, const std::string& form, const Player* as = nullptr);
  Reply upload(const Player& as, const std::string& jpeg, const httplib::Params& fields);
  // Any request with exactly the headers given.
  Reply raw(const std::string& method, const std::string& path, const httplib::Headers& headers,
            const std::string& body = "");

  // Steps of a match, as the app sends them.
  std::string createSession(const Player& first, const Player& second, const std::string& topic);
  std::string firstQuestion(const Player& as, const std::string& topic);
  Reply draw(const Player& drawer, const Player& other, const std::string& session,
             const std::string& question, const std::string& jpeg);
  // The content item of the drawing `as` has to guess in the session.
  std::string drawingToGuess(const Player& as, const std::string& session);
  Reply endTurn(const Player& guesser, const std::string& session, int seat,
                const std::string& contentItem, bool right);
  int64_t coins(const Player& as);
  std::string status(const Player& as, const std::string& session);

  // Who a Graph test user is: their Facebook id and token.
  std::pair<std::string, std::string> graphUser(const std::string& who);

 private:
  void makeDataDir(const nlohmann::json& settings);
  void start();
  void startProcess(bool await = true);
  void stop();
  std::unique_ptr<httplib::SSLClient> client() const;
  httplib::Headers headers(const Player* as) const;

  server::Engine engine_ = server::Engine::Sqlite;
  std::filesystem::path dir_;
  std::string database_;  // the PostgreSQL URL, with this run's schema; empty with SQLite
  std::string schema_;    // dropped at the end by the instance that made it
  const LiveServer* graphHost_ = this;  // whose Graph stand-in signs players in
  bool ownProcess_ = false;
  std::string whyNot_;
  server::Settings settings_;
  std::unique_ptr<server::GameServer> game_;
  pid_t child_ = 0;
  std::uintmax_t logFrom_ = 0;  // where the log of the current start begins
  int port_ = 0;
  int wantedPort_ = 0;  // 0: a free one
  std::filesystem::path certFile_;
  std::unique_ptr<server::Database> tables_;
};

// A JPEG of the given size with a simple gradient.
std::string makeJpeg(int width, int height);
std::string form(const httplib::Params& fields);

// The sign-in service's paths under /graph/, with an account's token when one is given.
struct SignInService {
  LiveServer& live;

  Reply post(const std::string& path, const httplib::Params& fields,
             const std::string& token = "") {
    httplib::Headers headers;
    if (!token.empty()) headers.emplace("Authorization", "Bearer " + token);
    return live.raw("POST", "/graph/" + path, headers, form(fields));
  }
  Reply get(const std::string& path, const std::string& token) {
    return live.raw("GET", "/graph/" + path, {{"Authorization", "Bearer " + token}});
  }
  // A new player: their id and token.
  std::pair<std::string, std::string> create(const std::string& name,
                                             const std::string& password = "seven oak lanterns") {
    const auto made = post("accounts", {{"name", name}, {"password", password}});
    EXPECT_EQ(made.status, 200) << made.raw;
    return {made.body.value("id", ""), made.body.value("access_token", "")};
  }
  static std::string message(const Reply& reply) {
    return reply.body.is_object() && reply.body.contains("error")
               ? reply.body["error"].value("message", "")
               : "";
  }
};

}  // namespace quillora::test
