/*
 * Calls the Graph and push services and shields game requests from their delays. The functions
 * ending in OverHttps return callables that do the network work; TokenChecker and PushSender take
 * such callables and know nothing of HTTPS. A token goes through check to the cache and, on a
 * miss, to the lookup. A message goes through enqueue to a bounded queue, from which the worker
 * threads in run take it and deliver it.
 */
#include "outbound.h"

#include <httplib.h>

#include <algorithm>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <regex>

#include "util.h"

namespace quillora::server {

namespace {
// The timeouts (3 s to connect, 5 s for a read or write) keep a dead service from holding the
// calling thread for long. An empty caFile leaves the library's default certificates in use.
std::unique_ptr<httplib::SSLClient> makeClient(const BaseUrl& base,
                                               const std::filesystem::path& caFile) {
  auto client = std::make_unique<httplib::SSLClient>(base.host, base.port);
  client->enable_server_certificate_verification(true);
  if (!caFile.empty()) client->set_ca_cert_path(caFile.c_str());
  client->set_connection_timeout(3);
  client->set_read_timeout(5);
  client->set_write_timeout(5);
  // A kept connection's next request would otherwise wait for the delayed ACK of the last.
  client->set_tcp_nodelay(true);
  return client;
}
}  // namespace

std::optional<BaseUrl> parseBaseUrl(const std::string& url) {
  static const std::regex kUrl(
      R"(https://([A-Za-z0-9.\-]+|\[[0-9a-fA-F:]+\])(?::([0-9]{1,5}))?(/.*)?)");
  std::smatch m;
  if (!std::regex_match(url, m, kUrl)) return std::nullopt;
  BaseUrl base;
  base.host = m[1].str();
  if (m[2].matched) base.port = std::stoi(m[2].str());
  base.path = m[3].matched ? m[3].str() : "/";
  // Callers append "me" or "push/one" directly to the path, so the closing slash has to be there.
  if (base.path.back() != '/') base.path += '/';
  return base;
}

TokenChecker::TokenChecker(Lookup lookup, int64_t cacheSeconds)
    : lookup_(std::move(lookup)), cacheSeconds_(cacheSeconds) {}

TokenAnswer TokenChecker::check(const std::string& token) {
  // The default answer is Refused, given here without asking the service.
  if (token.empty() || token.size() > 4096) return {};
  // The cache is keyed by hash, so it does not hold the tokens themselves.
  const auto key = sha256Hex(token);
  const auto now = nowSeconds();
  {
    std::lock_guard lock(mutex_);
    if (auto it = cache_.find(key);
        it != cache_.end() && now < it->second.askedAt + cacheSeconds_) {
      return it->second;
    }
  }
  // Asked without the lock, so one slow answer does not hold up checks of other tokens. Two
  // threads may therefore ask for the same token at once; the later answer replaces the earlier.
  TokenAnswer answer = lookup_(token);
  // The time from before the lookup, so a slow reply does not stretch how long the answer holds.
  answer.askedAt = now;
  // Refused and Unreachable are not kept: the next check asks again, and a passing outage ends
  // with the service's return.
  if (answer.state != TokenAnswer::Known) return answer;
  std::lock_guard lock(mutex_);
  // Bounds the memory by dropping everything, at the cost of asking again for each token.
  if (cache_.size() > 10000) cache_.clear();
  cache_[key] = answer;
  return answer;
}

void TokenChecker::forgetAll() {
  std::lock_guard lock(mutex_);
  cache_.clear();
}

TokenChecker::Lookup graphOverHttps(BaseUrl graph, std::filesystem::path caFile) {
  return [graph = std::move(graph), caFile = std::move(caFile)](const std::string& token) {
    auto client = makeClient(graph, caFile);
    httplib::Params query{{"access_token", token}, {"fields", "id"}};
    auto res = client->Get((graph.path + "me").c_str(), query, httplib::Headers{});
    TokenAnswer answer;
    // No reply or a 5xx says nothing about the token, so it is Unreachable. Another failure, such
    // as a 400 or a body without an id, leaves the default Refused.
    if (!res || res->status >= 500) {
      answer.state = TokenAnswer::Unreachable;
      return answer;
    }
    auto body = nlohmann::json::parse(res->body, nullptr, false);
    if (res->status != 200 || !body.is_object() || !body.contains("id")) return answer;
    answer.state = TokenAnswer::Known;
    // An id sent as a number is turned into its digits: 42 becomes "42".
    answer.fbid = body["id"].is_string() ? body["id"].get<std::string>() : body["id"].dump();
    return answer;
  };
}

// An empty list means the Graph named no friends; nullopt means it could not say. Entries without
// an id are skipped rather than failing the whole reply.
std::optional<std::vector<std::string>> friendIds(int status, const std::string& body) {
  if (status != 200) return std::nullopt;
  const auto reply = nlohmann::json::parse(body, nullptr, false);
  if (!reply.is_object() || !reply.contains("data") || !reply["data"].is_array())
    return std::nullopt;
  std::vector<std::string> ids;
  for (const auto& user : reply["data"]) {
    if (!user.is_object() || !user.contains("id")) continue;
    ids.push_back(user["id"].is_string() ? user["id"].get<std::string>() : user["id"].dump());
  }
  return ids;
}

FriendsLookup graphFriendsOverHttps(BaseUrl graph, std::filesystem::path caFile) {
  return [graph = std::move(graph), caFile = std::move(caFile)](
             const std::string& token) -> std::optional<std::vector<std::string>> {
    auto client = makeClient(graph, caFile);
    httplib::Params query{{"access_token", token}, {"fields", "id"}, {"limit", "5000"}};
    auto res = client->Get((graph.path + "me/friends").c_str(), query, httplib::Headers{});
    if (!res) return std::nullopt;
    return friendIds(res->status, res->body);
  };
}

PushSender::PushSender(Deliver deliver, size_t senders, size_t queueLimit)
    : deliver_(std::move(deliver)), queueLimit_(queueLimit) {
  // At least one thread is started even for `senders` 0, or the queue would never empty. They
  // start in the body, when the members they use are already constructed.
  for (size_t i = 0; i < std::max<size_t>(1, senders); ++i)
    workers_.emplace_back([this] { run(); });
}

// The threads have to be joined first: destroying a running std::thread ends the process.
PushSender::~PushSender() {
  stop();
}

// Never waits for the push service. A message without a device token, or one that comes after
// stop, is discarded without being counted.
void PushSender::enqueue(PushMessage message) {
  if (message.devicetoken.empty()) return;
  uint64_t dropped = 0;
  {
    std::lock_guard lock(mutex_);
    if (stopping_) return;
    if (queue_.size() >= queueLimit_) {
      // The copy is both the number for the log and the sign of a drop, so logging can wait until
      // the lock is released.
      dropped = ++dropped_;
    } else {
      queue_.push_back(std::move(message));
    }
  }
  if (dropped) {
    logFailure("push-queue-full", std::to_string(queueLimit_) +
                                      " notifications wait to be sent: one was dropped (" +
                                      std::to_string(dropped) + " so far; see pushSenders)");
    return;
  }
  wake_.notify_one();
}

uint64_t PushSender::dropped() const {
  std::lock_guard lock(mutex_);
  return dropped_;
}

void PushSender::stop() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  // A second call, as from the destructor after an explicit stop, finds no joinable thread and
  // does nothing.
  for (auto& worker : workers_) {
    if (worker.joinable()) worker.join();
  }
}

void PushSender::run() {
  for (;;) {
    PushMessage message;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [&] { return stopping_ || !queue_.empty(); });
      // Reached with an empty queue only when stopping; while messages remain, a stopping worker
      // goes on sending them.
      if (queue_.empty()) return;
      message = std::move(queue_.front());
      queue_.pop_front();
    }
    try {
      // Runs without the lock, so others can queue and send meanwhile. An exception leaving the
      // thread would end the process; it is logged instead, and the message is not tried again.
      deliver_(message);
    } catch (const std::exception& e) {
      logFailure("push-failed", e.what());
    }
  }
}

// Session id and status go out as text: session 7 in status 3 gives "7" and "3". Platform 0 is
// sent as "0", any other value as "1".
std::string pushBody(const PushMessage& message) {
  return nlohmann::json{{"token", message.devicetoken},
                        {"platform", message.platform == 0 ? "0" : "1"},
                        {"msg", message.msg},
                        {"badge", "+1"},
                        {"payload",
                         {{"gamesession_id", std::to_string(message.gamesessionId)},
                          {"status", std::to_string(message.status)},
                          {"kind", message.kind}}}}
      .dump();
}

PushSender::Deliver pushOverHttps(BaseUrl push, std::filesystem::path caFile, std::string appId,
                                  std::string secret) {
  // Connections kept open between messages, one taken by each sender while it sends: a TLS
  // handshake per notification would cost more than the notification.
  struct Clients {
    std::mutex mutex;
    std::vector<std::unique_ptr<httplib::SSLClient>> idle;
  };
  // Shared, because std::function needs a copyable callable and each copy must use the same pool.
  auto clients = std::make_shared<Clients>();
  return [=](const PushMessage& message) {
    // Owned by this call alone while it sends, so no two threads use one client at once. The pool
    // grows only to the number of messages sent at the same time.
    std::unique_ptr<httplib::SSLClient> client;
    {
      std::lock_guard lock(clients->mutex);
      if (!clients->idle.empty()) {
        client = std::move(clients->idle.back());
        clients->idle.pop_back();
      }
    }
    if (!client) {
      client = makeClient(push, caFile);
      client->set_keep_alive(true);
    }
    httplib::Headers headers{{"x-pushbots-appid", appId}, {"x-pushbots-secret", secret}};
    auto res = client->Post((push.path + "push/one").c_str(), headers, pushBody(message),
                            "application/json");
    // Returning here destroys the client instead of putting a broken connection back among the
    // idle ones.
    if (!res) {
      // The next message opens a fresh connection.
      logFailure("push-failed", "push service unreachable, notification dropped");
      return;
    }
    if (res->status != 200) {
      logFailure("push-failed", "push service answered " + std::to_string(res->status));
    }
    std::lock_guard lock(clients->mutex);
    // Also after a status other than 200: the service did answer, so the connection can still be
    // used.
    clients->idle.push_back(std::move(client));
  };
}

}  // namespace quillora::server
