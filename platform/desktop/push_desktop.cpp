// Push on the desktop: a token of our own making and a long-poll of the push stand-in.
#include <algorithm>
#include <random>

#include "platform/json_reader.h"
#include "platform/push.h"

namespace platform {

namespace {

// Our own key: "device_token" belongs to the app.
constexpr const char* kTokenKey = "desktop_push_token";
constexpr int kRetryMs = 5000;
constexpr int kMaxRetryMs = 60000;
// A poll is held open by the stand-in, so only reaching it has a short limit.
constexpr double kConnectSeconds = 10;

std::string newToken() {
  std::random_device device;
  std::uniform_int_distribution<int> digit(0, 15);
  std::string token;
  for (int i = 0; i < 64; ++i) token += "0123456789abcdef"[digit(device)];
  return token;
}

class DesktopPush final : public PushService {
 public:
  DesktopPush(Network& network, KeyValueStore& store, DesktopPushConfig config)
      : network_(network), store_(store), config_(std::move(config)) {}

  ~DesktopPush() override {
    *alive_ = false;
    if (poll_) network_.cancel(*poll_);
  }

  void setListener(PushListener listener) override { listener_ = std::move(listener); }

  void start() override {
    if (started_) return;
    started_ = true;
    auto stored = store_.get(kTokenKey);
    token_ = stored && !stored->empty() ? *stored : newToken();
    if (!stored || *stored != token_) store_.set(kTokenKey, token_);
    PushEvent event;
    event.type = "remoteRegistration";
    event.token = token_;
    emit(event);
    poll();
  }

  int badgeNumber() const override { return badge_; }
  void setBadgeNumber(int number) override { badge_ = number; }

 private:
  // The first poll has no `since`: notifications from before this run are not wanted, since the
  // menu fetches the sessions whenever it is shown.
  void poll() {
    if (config_.pushBase.empty() || poll_) return;
    std::string url = config_.pushBase + config_.pollPath + "?token=" + formEncode(token_);
    if (since_) url += "&since=" + std::to_string(*since_);
    RequestParams params;
    params.headers = {{"x-pushbots-appid", config_.appId}};
    params.timeoutSeconds = config_.holdSeconds + 10;
    params.connectTimeoutSeconds = kConnectSeconds;
    poll_ = network_.request(
        url, "GET", [this](const Response& r) { onPoll(r); }, params);
  }

  void onPoll(const Response& response) {
    poll_.reset();
    // Bounded: a payload is copied into its event, and a copy recurses once per level.
    auto reply = platform::readJsonObject(response.body);
    if (response.status != 200 || !reply || !reply->contains("notifications") ||
        !(*reply)["notifications"].is_array()) {
      return retryLater(response);
    }
    failures_ = 0;
    if (reply->contains("next") && (*reply)["next"].is_number_integer())
      since_ = (*reply)["next"].get<long long>();
    for (const auto& n : (*reply)["notifications"]) {
      if (n.is_object()) emit(notification(n));
    }
    poll();
  }

  PushEvent notification(const nlohmann::json& n) {
    PushEvent event;
    event.type = "remote";
    if (n.contains("msg") && n["msg"].is_string()) event.alert = n["msg"].get<std::string>();
    if (n.contains("payload") && n["payload"].is_object()) event.custom = n["payload"];
    if (n.contains("badge") && n["badge"].is_number_integer()) {
      badge_ = n["badge"].get<int>();
      event.badge = badge_;
    }
    return event;
  }

  void retryLater(const Response& response) {
    if (!config_.after) return;
    // Each failure in a row doubles the pause, so a server that is down is not hammered.
    int ms = std::min(kRetryMs << std::min(failures_, 4), kMaxRetryMs);
    ++failures_;
    if (auto it = response.headers.find("retry-after"); it != response.headers.end()) {
      try {
        ms = std::clamp(std::stoi(it->second), 1, 300) * 1000;
      } catch (const std::exception&) {
      }
    }
    config_.after(ms, [this, alive = alive_] {
      if (*alive) poll();
    });
  }

  void emit(const PushEvent& event) {
    if (listener_) listener_(event);
  }

  Network& network_;
  KeyValueStore& store_;
  DesktopPushConfig config_;
  PushListener listener_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  bool started_ = false;
  std::string token_;
  std::optional<long long> since_;
  std::optional<RequestId> poll_;
  int badge_ = 0;
  int failures_ = 0;  // failed polls in a row
};

}  // namespace

std::unique_ptr<PushService> makeDesktopPush(Network& network, KeyValueStore& store,
                                             DesktopPushConfig config) {
  return std::make_unique<DesktopPush>(network, store, std::move(config));
}

}  // namespace platform
