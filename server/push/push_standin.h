// A local stand-in for the push service: the device REST paths the app calls, a send path the
// game server calls, and a long-poll through which desktop clients receive their notifications.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <vector>

namespace httplib {
class Server;
}

namespace quillora {

namespace standin {
class PushStore;
struct PushNotification;
}  // namespace standin

class PushStandIn {
 public:
  // Keeps devices and notifications in dataDir/push.db. Settings read: "pushAppId" (every path
  // needs it in the x-pushbots-appid header), "pushSecret" (needed to send), "pushPollHoldMs"
  // (how long a poll waits, default 25000) and "pushMaxPolls" (polls waiting at once, default 16;
  // each holds one of the server's worker threads).
  PushStandIn(std::filesystem::path dataDir, const nlohmann::json& settings);
  ~PushStandIn();
  PushStandIn(const PushStandIn&) = delete;
  PushStandIn& operator=(const PushStandIn&) = delete;

  // Serves every push path under prefix, e.g. "/push/". The stand-in must outlive the server.
  void mount(httplib::Server& server, const std::string& prefix);

  // Answers every waiting poll at once and every later one without waiting; call before the
  // server stops, so shutting down does not wait for held polls.
  void stop();

  // Queues a notification for a registered device, as POST push/one does. `badge` is a count or
  // "+N" to add to the device's count; empty leaves the count. Gives the notification's number,
  // or nothing when the device is unknown.
  std::optional<std::int64_t> send(const std::string& token, const std::string& msg,
                                   const std::string& badge, const nlohmann::json& payload);

 private:
  struct Routes;

  // What a poll waits for: the newest notification number per device.
  void announce(const std::string& token, std::int64_t seq);
  // False when too many polls already wait.
  bool waitFor(const std::string& token, std::optional<std::int64_t> since,
               std::vector<standin::PushNotification>& found, std::int64_t& next);

  std::unique_ptr<standin::PushStore> store_;
  std::string appId_;
  std::string secret_;
  std::chrono::milliseconds hold_;
  int maxPolls_;

  std::mutex mutex_;
  std::condition_variable changed_;
  std::map<std::string, std::int64_t> newest_;
  std::map<std::string, std::uint64_t> pollGeneration_;  // a newer poll of a device ends the older
  int waiting_ = 0;
  bool stopped_ = false;
};

}  // namespace quillora
