#include "outbound.h"

#include <httplib.h>

#include <regex>

#include "util.h"

namespace quillora::server {

std::optional<BaseUrl> parseBaseUrl(const std::string& url) {
  static const std::regex kUrl(
      R"(https://([A-Za-z0-9.\-]+|\[[0-9a-fA-F:]+\])(?::([0-9]{1,5}))?(/.*)?)");
  std::smatch m;
  if (!std::regex_match(url, m, kUrl)) return std::nullopt;
  BaseUrl base;
  base.host = m[1].str();
  if (m[2].matched) base.port = std::stoi(m[2].str());
  base.path = m[3].matched ? m[3].str() : "/";
  if (base.path.back() != '/') base.path += '/';
  return base;
}

std::unique_ptr<httplib::SSLClient> makeClient(const BaseUrl& base,
                                               const std::filesystem::path& caFile) {
  auto client = std::make_unique<httplib::SSLClient>(base.host, base.port);
  client->enable_server_certificate_verification(true);
  if (!caFile.empty()) client->set_ca_cert_path(caFile.c_str());
  client->set_connection_timeout(3);
  client->set_read_timeout(5);
  client->set_write_timeout(5);
  return client;
}

TokenChecker::TokenChecker(BaseUrl graph, std::filesystem::path caFile)
    : graph_(std::move(graph)), caFile_(std::move(caFile)) {}

std::optional<std::string> TokenChecker::facebookId(const std::string& token) {
  if (token.empty() || token.size() > 4096) return std::nullopt;
  const auto key = sha256Hex(token);
  const auto now = std::chrono::steady_clock::now();
  {
    std::lock_guard lock(mutex_);
    if (auto it = cache_.find(key); it != cache_.end() && it->second.second > now) {
      return it->second.first;
    }
  }
  auto client = makeClient(graph_, caFile_);
  httplib::Params query{{"access_token", token}, {"fields", "id"}};
  auto res = client->Get((graph_.path + "me").c_str(), query, httplib::Headers{});
  if (!res || res->status != 200) return std::nullopt;
  auto body = nlohmann::json::parse(res->body, nullptr, false);
  if (!body.is_object() || !body.contains("id")) return std::nullopt;
  std::string id = body["id"].is_string() ? body["id"].get<std::string>() : body["id"].dump();
  std::lock_guard lock(mutex_);
  if (cache_.size() > 10000) cache_.clear();
  cache_[key] = {id, now + std::chrono::minutes(5)};
  return id;
}

PushSender::PushSender(BaseUrl push, std::filesystem::path caFile, std::string appId,
                       std::string secret)
    : push_(std::move(push)),
      caFile_(std::move(caFile)),
      appId_(std::move(appId)),
      secret_(std::move(secret)),
      worker_([this] { run(); }) {}

PushSender::~PushSender() {
  stop();
}

void PushSender::enqueue(PushMessage message) {
  if (message.devicetoken.empty()) return;
  {
    std::lock_guard lock(mutex_);
    if (stopping_ || queue_.size() > 10000) return;
    queue_.push_back(std::move(message));
  }
  wake_.notify_one();
}

void PushSender::stop() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_one();
  if (worker_.joinable()) worker_.join();
}

void PushSender::run() {
  std::unique_ptr<httplib::SSLClient> client;
  for (;;) {
    PushMessage message;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [&] { return stopping_ || !queue_.empty(); });
      if (queue_.empty()) return;
      message = std::move(queue_.front());
      queue_.pop_front();
    }
    if (!client) client = makeClient(push_, caFile_);
    nlohmann::json body = {{"token", message.devicetoken},
                           {"platform", message.platform == 0 ? "0" : "1"},
                           {"msg", message.msg},
                           {"badge", "+1"},
                           {"payload",
                            {{"gamesession_id", std::to_string(message.gamesessionId)},
                             {"status", std::to_string(message.status)},
                             {"kind", message.kind}}}};
    httplib::Headers headers{{"x-pushbots-appid", appId_}, {"x-pushbots-secret", secret_}};
    auto res =
        client->Post((push_.path + "push/one").c_str(), headers, body.dump(), "application/json");
    if (!res) {
      client.reset();  // the next message opens a fresh connection
      logLine("push: service unreachable, notification dropped");
    } else if (res->status != 200) {
      logLine("push: service answered " + std::to_string(res->status));
    }
  }
}

}  // namespace quillora::server
