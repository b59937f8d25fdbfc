// The services the game server calls: the Graph service (token checks) and the push service
// (notifications). Each is reached over HTTPS with verification on (a local CA file may be
// trusted), or, for this server's own stand-ins, in process.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

namespace quillora::server {

struct BaseUrl {
  std::string host;
  int port = 443;
  std::string path = "/";  // always ends in "/"
};
std::optional<BaseUrl> parseBaseUrl(const std::string& url);

// What the Graph said of a token, and when (seconds since 1970).
struct TokenAnswer {
  enum State { Known, Refused, Unreachable } state = Refused;
  std::string fbid;
  int64_t askedAt = 0;
};

// Asks the Graph service who a Facebook token belongs to; good answers are kept for
// `cacheSeconds`, which is also how long a player's remembered proof holds without asking again.
class TokenChecker {
 public:
  using Lookup = std::function<TokenAnswer(const std::string& token)>;
  TokenChecker(Lookup lookup, int64_t cacheSeconds);
  TokenAnswer check(const std::string& token);
  int64_t cacheSeconds() const { return cacheSeconds_; }
  // Drops the kept answers: a player's tokens were revoked, so any of them may be stale.
  void forgetAll();

 private:
  Lookup lookup_;
  int64_t cacheSeconds_;
  std::mutex mutex_;
  std::unordered_map<std::string, TokenAnswer> cache_;  // by token hash
};

// The Graph's `me` over HTTPS.
TokenChecker::Lookup graphOverHttps(BaseUrl graph, std::filesystem::path caFile);

// The Facebook ids of a token's friends who play the game (the Graph's `me/friends`); none when
// the Graph cannot say.
using FriendsLookup =
    std::function<std::optional<std::vector<std::string>>(const std::string& token)>;
FriendsLookup graphFriendsOverHttps(BaseUrl graph, std::filesystem::path caFile);
// Reads a `me/friends` reply.
std::optional<std::vector<std::string>> friendIds(int status, const std::string& body);

struct PushMessage {
  std::string devicetoken;
  int platform = 1;
  std::string msg;
  int64_t gamesessionId = 0;
  int status = 0;
  std::string kind;  // "created", "drawn", "turn" or "ended"
};

// Sends notifications from threads of its own (`senders` of them), so a slow or failing push
// service never holds up or fails a game request. At most `queueLimit` wait; one more is dropped,
// counted and logged ("push-queue-full").
class PushSender {
 public:
  using Deliver = std::function<void(const PushMessage&)>;  // called from several threads at once
  explicit PushSender(Deliver deliver, size_t senders = 1, size_t queueLimit = 10000);
  ~PushSender();
  void enqueue(PushMessage message);
  void stop();  // sends what is queued, then ends the threads
  uint64_t dropped() const;

 private:
  void run();

  Deliver deliver_;
  size_t queueLimit_;
  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<PushMessage> queue_;
  uint64_t dropped_ = 0;
  bool stopping_ = false;
  std::vector<std::thread> workers_;
};

// POST push/one over HTTPS; each sender keeps its keep-alive connection between messages.
PushSender::Deliver pushOverHttps(BaseUrl push, std::filesystem::path caFile, std::string appId,
                                  std::string secret);
// The body of push/one for a message.
std::string pushBody(const PushMessage& message);

}  // namespace quillora::server
