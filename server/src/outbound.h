// HTTPS clients for the services the game server calls: the Graph service (token checks) and
// the push service (notifications). Verification stays on; a local CA file may be trusted.
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <thread>
#include <unordered_map>

namespace httplib {
class SSLClient;
}

namespace quillora::server {

struct BaseUrl {
  std::string host;
  int port = 443;
  std::string path = "/";  // always ends in "/"
};
std::optional<BaseUrl> parseBaseUrl(const std::string& url);

std::unique_ptr<httplib::SSLClient> makeClient(const BaseUrl& base,
                                               const std::filesystem::path& caFile);

// Asks the Graph service who a Facebook token belongs to; good answers are kept briefly.
class TokenChecker {
 public:
  TokenChecker(BaseUrl graph, std::filesystem::path caFile);
  // The Facebook id of the token's user, or nothing when the service refuses it.
  std::optional<std::string> facebookId(const std::string& token);

 private:
  BaseUrl graph_;
  std::filesystem::path caFile_;
  std::mutex mutex_;
  std::unordered_map<std::string, std::pair<std::string, std::chrono::steady_clock::time_point>>
      cache_;  // token hash -> (fbid, expiry)
};

struct PushMessage {
  std::string devicetoken;
  int platform = 1;
  std::string msg;
  int64_t gamesessionId = 0;
  int status = 0;
  std::string kind;  // "created", "drawn" or "turn"
};

// Sends notifications from its own thread, so a slow or failing push service never holds up
// or fails a game request.
class PushSender {
 public:
  PushSender(BaseUrl push, std::filesystem::path caFile, std::string appId, std::string secret);
  ~PushSender();
  void enqueue(PushMessage message);
  void stop();  // sends what is queued, then ends the thread

 private:
  void run();

  BaseUrl push_;
  std::filesystem::path caFile_;
  std::string appId_, secret_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<PushMessage> queue_;
  bool stopping_ = false;
  std::thread worker_;
};

}  // namespace quillora::server
