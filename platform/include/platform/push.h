// Push notifications as the app sees them: one registration (the device token) and then a
// notification event per message, plus the number on the app icon's badge.
#pragma once

#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "platform/files.h"
#include "platform/net.h"

namespace platform {

struct PushEvent {
  std::string name = "notification";
  std::string type;   // "remoteRegistration" or "remote"
  std::string token;  // registrations: the device token
  std::string alert;  // notifications: the message text
  std::optional<int> badge;
  nlohmann::json custom = nlohmann::json::object();  // notifications: the payload sent with it
  std::string applicationState = "active";
  // The event as one record, for logs.
  nlohmann::json record() const;
};

using PushListener = std::function<void(const PushEvent&)>;

class PushService {
 public:
  virtual ~PushService() = default;
  virtual void setListener(PushListener listener) = 0;
  // Registers for remote notifications: the registration event follows.
  virtual void start() = 0;
  virtual int badgeNumber() const = 0;
  virtual void setBadgeNumber(int number) = 0;
};

struct DesktopPushConfig {
  std::string pushBase;  // the push stand-in's address, ending in "/"; "" never polls
  std::string appId;     // sent as x-pushbots-appid
  std::string pollPath = "poll";
  double holdSeconds = 25;  // how long the stand-in holds a poll with nothing to say
  // Runs `fn` after `ms` on the loop (the engine's timers): the pause before polling again after
  // a failed poll. Without it a failed poll is not repeated.
  std::function<void(int ms, std::function<void()> fn)> after;
  // The loop's clock in milliseconds. With it, a poll that comes back empty long before the hold
  // (another poll for the same device took its place) waits before the next one, longer each
  // time in a row, so that two clients on one token cannot keep displacing each other.
  std::function<long long()> nowMs;
};

// The desktop service: a device token made once per profile and kept in `store`; start()
// reports it before it returns, then long-polls the stand-in and reports each notification.
std::unique_ptr<PushService> makeDesktopPush(Network& network, KeyValueStore& store,
                                             DesktopPushConfig config);

// For tests: start() does nothing by itself; the test fires the events.
class ScriptedPush final : public PushService {
 public:
  void setListener(PushListener listener) override { listener_ = std::move(listener); }
  void start() override { started_ = true; }
  int badgeNumber() const override { return badge_; }
  void setBadgeNumber(int number) override { badge_ = number; }

  bool started() const { return started_; }
  void fire(const PushEvent& event) {
    if (listener_) listener_(event);
  }
  void fireRegistration(const std::string& token);
  void fireNotification(const std::string& alert, nlohmann::json custom = nlohmann::json::object());

 private:
  PushListener listener_;
  bool started_ = false;
  int badge_ = 0;
};

}  // namespace platform
