/*
 * Builds JSON records for the push service, sends them through the shared network layer and
 * matches each finished reply to the request behind it. The request methods end in sendRequest,
 * which files the id, type and callback in requestQueue; onResponse later takes that entry out and
 * hands a PushbotsEvent to the callback, or to the dispatcher's listeners when there is none. The
 * free functions at the end turn platform events into such requests and share currentToken. The
 * endpoint and appId are read anew for each request, so they need to be set before the first one.
 */
#include "push/mod_pushbots.h"

#include <algorithm>

#include "globals.h"
#include "log.h"
#include "platform/json_reader.h"
#include "services.h"
#include "storage/storage.h"

Pushbots mod_pushbots;

void EventDispatcher::addEventListener(const std::string& name, PushbotsCallback listener) {
  listeners_.emplace(name, std::move(listener));
}

// Listeners for one name run in the order they were added, because a multimap keeps equal keys in
// insertion order. An event nobody listens for is dropped silently.
void EventDispatcher::dispatchEvent(const PushbotsEvent& event) const {
  auto [first, last] = listeners_.equal_range(event.name);
  for (auto it = first; it != last; ++it) it->second(event);
}

namespace {

// The push service answers small requests: a stalled one gives up like a game request does.
constexpr double kConnectSeconds = 10, kRequestSeconds = 20;

// The default `{}` is a JSON null, so it, like anything else that is not an object, gives way to
// an empty object before the token goes in. A token already in the record is overwritten. With
// token "abc", {"alias": "x"} becomes {"alias": "x", "token": "abc"}.
nlohmann::json withToken(const std::optional<std::string>& token, nlohmann::json record = {}) {
  if (!record.is_object()) record = nlohmann::json::object();
  if (token) record["token"] = *token;
  return record;
}

}  // namespace

platform::RequestId Pushbots::registerDevice(const std::string& token,
                                             std::optional<nlohmann::json> record,
                                             PushbotsCallback callback) {
  // A missing record is passed as null, which withToken turns into an object holding just the
  // token.
  return sendRequest(getEndpoint(REGISTER), withToken(token, record.value_or(nullptr)), REGISTER,
                     PUT, std::move(callback));
}

platform::RequestId Pushbots::unregisterDevice(const std::string& token,
                                               PushbotsCallback callback) {
  return sendRequest(getEndpoint(UNREGISTER), withToken(token), UNREGISTER, PUT,
                     std::move(callback));
}

platform::RequestId Pushbots::setAlias(const std::string& token, const std::string& alias,
                                       PushbotsCallback callback) {
  return sendRequest(getEndpoint(ALIAS), withToken(token, {{"alias", alias}}), ALIAS, PUT,
                     std::move(callback));
}

platform::RequestId Pushbots::addTag(const nlohmann::json& record, PushbotsCallback callback) {
  return sendRequest(getEndpoint(TAG), record, TAG, PUT, std::move(callback));
}

platform::RequestId Pushbots::removeTag(const nlohmann::json& record, PushbotsCallback callback) {
  return sendRequest(getEndpoint(UNTAG), record, UNTAG, PUT, std::move(callback));
}

platform::RequestId Pushbots::setLocation(const std::string& token, double lat, double lng,
                                          PushbotsCallback callback) {
  return sendRequest(getEndpoint(LOCATION), withToken(token, {{"lat", lat}, {"lng", lng}}),
                     LOCATION, PUT, std::move(callback));
}

platform::RequestId Pushbots::getDevice(const std::string& token, PushbotsCallback callback) {
  // The "device" key makes sendRequest carry the token in a header and leave the body empty.
  return sendRequest(getEndpoint(DEVICE), {{"device", token}}, DEVICE, GET, std::move(callback));
}

platform::RequestId Pushbots::setBadgeCount(const std::optional<std::string>& token, int count,
                                            PushbotsCallback callback) {
  if (services.setBadgeNumber) services.setBadgeNumber(count);
  return sendRequest(getEndpoint(BADGE), withToken(token, {{"setbadgecount", count}}), BADGE, PUT,
                     std::move(callback));
}

platform::RequestId Pushbots::clearBadgeCount(const std::optional<std::string>& token,
                                              PushbotsCallback callback) {
  return setBadgeCount(token, 0, std::move(callback));
}

platform::RequestId Pushbots::pushOpened(PushbotsCallback callback) {
  return sendRequest(getEndpoint(STATS), nlohmann::json::object(), STATS, PUT, std::move(callback));
}

void Pushbots::cancelRequest(platform::RequestId id) {
  services.network->cancel(id);
}

std::string Pushbots::getPlatform() const {
  if (services.platformName == "android") return ANDROID;
  if (services.platformName == "ios") return IOS;
  return UNKNOWN;
}

platform::RequestId Pushbots::sendRequest(const std::string& address, nlohmann::json record,
                                          const std::string& requestType, const std::string& method,
                                          PushbotsCallback callback) {
  platform::RequestParams params;
  params.connectTimeoutSeconds = kConnectSeconds;
  params.timeoutSeconds = kRequestSeconds;
  params.headers["x-pushbots-appid"] = appId.value_or("");
  params.headers["Content-Type"] = "application/json";
  if (record.is_object() && record.contains("device")) {
    const auto& device = record["device"];
    // dump() would put quotes round a string, so a string is taken as it is and only other JSON
    // values are dumped.
    params.headers["token"] = device.is_string() ? device.get<std::string>() : device.dump();
  } else {
    // Setting a string key on an array or a number throws in nlohmann, hence the fresh object
    // first.
    if (!record.is_object()) record = nlohmann::json::object();
    record["platform"] = getPlatform();
    params.body = record.dump();
  }
  auto id = services.network->request(
      address, method.empty() ? POST : method,
      [this](const platform::Response& r) { onResponse(r); }, params);
  // The id is known only once request() has returned, so the entry is filed after it. onResponse
  // finds the callback through this id alone.
  requestQueue.push_back({id, requestType, std::move(callback)});
  return id;
}

void Pushbots::onResponse(const platform::Response& response) {
  // Earlier phases must not get past this point: the code below removes the queue entry, and the
  // final reply would then find no callback.
  if (response.phase != "ended") return;
  const int status = response.status;
  // "Discarded" marks a reply without usable JSON. A plain null would not do, since null is itself
  // a valid JSON reply.
  nlohmann::json decoded = nlohmann::json::value_t::discarded;
  if (status != -1) {
    decoded = platform::readJson(response.body).value_or(nlohmann::json::value_t::discarded);
    if (showJSON) traceLine(response.body);
    if (showStatus) {
      if (decoded.is_object())
        printTable(decoded);
      else if (decoded.is_discarded() && (status < 200 || status > 399))
        logLine("push service: Error: " + std::to_string(status));
      else if (decoded.is_discarded())
        traceLine("Success: " + std::to_string(status));
      else
        traceLine(decoded.dump());
    }
  }

  PushbotsEvent event;
  event.requestId = response.id;
  PushbotsCallback callback;
  // The callback is moved out and its entry erased before it runs. A callback may send another
  // request, as the one in onRemoteRegistration does, and that grows requestQueue, which can
  // invalidate `entry`.
  auto entry = std::find_if(requestQueue.begin(), requestQueue.end(),
                            [&](const QueueEntry& e) { return e.requestId == response.id; });
  if (entry != requestQueue.end()) {
    event.requestType = entry->requestType;
    callback = std::move(entry->_callback);
    requestQueue.erase(entry);
  }

  event.code = status;
  if (status == -1) {
    event.error = "The request timed out.";
  } else if (status >= 200 && status <= 399) {
    // A 200 whose body does not parse as JSON still reports a response, the string "Success: 200".
    event.response =
        decoded.is_discarded() ? nlohmann::json("Success: " + std::to_string(status)) : decoded;
  } else if (status >= 400) {
    // This replaces the type taken from the queue entry, so a listener tells a refused request by
    // "ERROR" and has to use requestId to know which one it was.
    event.requestType = ERROR;
    if (decoded.is_object() && decoded.contains("message")) {
      const auto& message = decoded["message"];
      event.error = message.is_string() ? message.get<std::string>() : message.dump();
    }
  } else {
    // Statuses below 200 other than -1 are reported to nobody, though their queue entry is already
    // gone.
    return;
  }

  // An event goes to one side only: listeners hear just of requests sent without a callback.
  if (callback)
    callback(event);
  else
    dispatcher.dispatchEvent(event);
}

// Recursion handles nested objects; arrays and other values print as JSON on one line, strings
// without quotes. {"a": {"b": 1}, "c": "x"} gives "a:", then "b: 1" indented, then "c: x", each
// ending in a newline.
std::string Pushbots::formatTable(const nlohmann::json& record, const std::string& indent) {
  std::string out;
  if (!record.is_object()) return out;
  // nlohmann's objects iterate in sorted key order already.
  for (const auto& [key, value] : record.items()) {
    if (value.is_object()) {
      out += indent + key + ":\n" + formatTable(value, indent + "   ");
    } else {
      out += indent + key + ": " + (value.is_string() ? value.get<std::string>() : value.dump()) +
             "\n";
    }
  }
  return out;
}

void Pushbots::printTable(const nlohmann::json& record, const std::string& indent) {
  if (!verboseLog) return;  // a trace of the game's talk with its services
  std::fputs(formatTable(record, indent).c_str(), stdout);
  std::fflush(stdout);
}

namespace {

std::optional<std::string> currentToken;

}  // namespace

void setCurrentDeviceToken(std::optional<std::string> token) {
  currentToken = std::move(token);
}

void onRemoteRegistration(const std::string& token, const nlohmann::json& event) {
  traceLine("DEVICETOKEN EVENT " + token);
  // The token is stored before registering, so onNotification, which reads it back from storage,
  // does not depend on how the registration ends.
  writeDeviceToken(token);
  globals.deviceToken = token;
  currentToken = token;
  traceLine("PUSHBOTS REGISTERING");
  // The token is captured by value because the reply comes after this function has returned. The
  // badge is cleared only on exactly 200; another success status such as 201 leaves it alone.
  mod_pushbots.registerDevice(token, std::nullopt, [token](const PushbotsEvent& e) {
    if (!e.error && e.code == 200) mod_pushbots.clearBadgeCount(token);
  });
  traceLine("### --- Registration Event ---");
  Globals::printTable(event);
}

void onNotification(const nlohmann::json& event) {
  traceLine("### --- Notification Event ---");
  Globals::printTable(event);
  traceLine("Recieved a push");
  markSessionsChanged();
  // Storage is read again here and replaces the token in memory, which onResume then goes on
  // using.
  currentToken = readDeviceToken();
  mod_pushbots.clearBadgeCount(currentToken);
  mod_pushbots.pushOpened();
}

void onResume() {
  mod_pushbots.clearBadgeCount(currentToken);
}
