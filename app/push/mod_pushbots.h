// The push service's client: device registration, badge, opened-notification statistics, and the
// app's handlers for the platform's registration, notification and resume events.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/net.h"

// What a finished push request reports.
struct PushbotsEvent {
  std::string name = "pushbotsRequest";
  platform::RequestId requestId = 0;
  std::string requestType;                 // as sent, or "ERROR" for a status of 400 or more
  std::optional<nlohmann::json> response;  // the decoded reply, or "Success: <status>"
  int code = -1;                           // the HTTP status, -1 when no reply came
  std::optional<std::string> error;
};

using PushbotsCallback = std::function<void(const PushbotsEvent&)>;

// Delivers events by name to the listeners added for it.
class EventDispatcher {
 public:
  void addEventListener(const std::string& name, PushbotsCallback listener);
  void dispatchEvent(const PushbotsEvent& event) const;

 private:
  std::multimap<std::string, PushbotsCallback> listeners_;
};

class Pushbots {
 public:
  // Request types, each also the path under `endpoint`.
  static constexpr const char* REGISTER = "deviceToken";
  static constexpr const char* UNREGISTER = "deviceToken/del";
  static constexpr const char* DEVICE = "deviceToken/one";
  static constexpr const char* ALIAS = "alias";
  static constexpr const char* TAG = "tag";
  static constexpr const char* UNTAG = "tag/del";
  static constexpr const char* LOCATION = "geo";
  static constexpr const char* BADGE = "badge";
  static constexpr const char* STATS = "stats";
  static constexpr const char* ERROR = "ERROR";
  static constexpr const char* IOS = "0";
  static constexpr const char* ANDROID = "1";
  static constexpr const char* UNKNOWN = "-1";
  static constexpr const char* POST = "POST";
  static constexpr const char* GET = "GET";
  static constexpr const char* PUT = "PUT";

  struct QueueEntry {
    platform::RequestId requestId = 0;
    std::string requestType;
    PushbotsCallback _callback;
  };

  std::optional<std::string> appId;
  std::string endpoint;
  bool showStatus = true;
  bool showJSON = true;
  EventDispatcher dispatcher;
  std::vector<QueueEntry> requestQueue;

  void init(const std::string& applicationId) { appId = applicationId; }

  platform::RequestId registerDevice(const std::string& token,
                                     std::optional<nlohmann::json> record = std::nullopt,
                                     PushbotsCallback callback = {});
  platform::RequestId unregisterDevice(const std::string& token, PushbotsCallback callback = {});
  platform::RequestId setAlias(const std::string& token, const std::string& alias,
                               PushbotsCallback callback = {});
  platform::RequestId addTag(const nlohmann::json& record, PushbotsCallback callback = {});
  platform::RequestId removeTag(const nlohmann::json& record, PushbotsCallback callback = {});
  platform::RequestId setLocation(const std::string& token, double lat, double lng,
                                  PushbotsCallback callback = {});
  platform::RequestId getDevice(const std::string& token, PushbotsCallback callback = {});
  // Both set the icon's badge first, whatever becomes of the request. Without a token the request
  // goes without one.
  platform::RequestId setBadgeCount(const std::optional<std::string>& token, int count,
                                    PushbotsCallback callback = {});
  platform::RequestId clearBadgeCount(const std::optional<std::string>& token,
                                      PushbotsCallback callback = {});
  platform::RequestId pushOpened(PushbotsCallback callback = {});
  void cancelRequest(platform::RequestId id);

  std::string getPlatform() const;  // "0" iOS, "1" Android, "-1" elsewhere
  std::string getEndpoint(const std::string& path) const { return endpoint + path; }

  platform::RequestId sendRequest(const std::string& address, nlohmann::json record,
                                  const std::string& requestType, const std::string& method,
                                  PushbotsCallback callback);
  void onResponse(const platform::Response& response);

  // The module's printer: keys sorted, nested records three spaces further in.
  static std::string formatTable(const nlohmann::json& record, const std::string& indent = "");
  static void printTable(const nlohmann::json& record, const std::string& indent = "");
};

extern Pushbots mod_pushbots;

// The app's handlers, installed by start-up. They keep the current device token: the stored one
// from start-up on, replaced by each registration.
void setCurrentDeviceToken(std::optional<std::string> token);
void onRemoteRegistration(const std::string& token, const nlohmann::json& event);
void onNotification(const nlohmann::json& event);
void onResume();
