// The real game server on a free loopback port with a temporary data dir, and a client that
// talks to it over verified TLS the way the app does.
#pragma once

#include <httplib.h>

#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "game_server.h"

namespace quillora::test {

struct Player {
  std::string id, fbid, blobid, token;
};

struct Reply {
  int status = 0;  // 0 when no reply came
  nlohmann::json body;
  std::string raw;
};

class LiveServer {
 public:
  // `settings` are server settings on top of the tests' own (short polls, more coins).
  explicit LiveServer(const nlohmann::json& settings = nlohmann::json::object());
  ~LiveServer();

  void restart();  // stops and starts on the same data dir
  const std::filesystem::path& dataDir() const { return dir_; }
  int port() const { return server_->port(); }
  const std::filesystem::path& certFile() const { return server_->certFile(); }
  std::string basic() const;  // the Authorization header's value
  size_t openConnections() const { return server_->openConnections(); }
  const server::Settings& settings() const { return server_->settings(); }

  // A Graph test user ("alice", "bob", "carol", "dave", or a new one made by name) signs in.
  Player signIn(const std::string& who, const std::string& deviceToken = "");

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
  void start();
  std::unique_ptr<httplib::SSLClient> client() const;
  httplib::Headers headers(const Player* as) const;

  std::filesystem::path dir_;
  std::unique_ptr<server::GameServer> server_;
};

// A JPEG of the given size with a simple gradient.
std::string makeJpeg(int width, int height);
std::string form(const httplib::Params& fields);

}  // namespace quillora::test
