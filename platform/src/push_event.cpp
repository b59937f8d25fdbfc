#include "platform/push.h"

namespace platform {

nlohmann::json PushEvent::record() const {
  nlohmann::json r = {{"name", name}, {"type", type}};
  if (type == "remoteRegistration") {
    r["token"] = token;
  } else {
    r["alert"] = alert;
    r["custom"] = custom;
    r["applicationState"] = applicationState;
    if (badge) r["badge"] = *badge;
  }
  return r;
}

void ScriptedPush::fireRegistration(const std::string& token) {
  PushEvent event;
  event.type = "remoteRegistration";
  event.token = token;
  fire(event);
}

void ScriptedPush::fireNotification(const std::string& alert, nlohmann::json custom) {
  PushEvent event;
  event.type = "remote";
  event.alert = alert;
  event.custom = std::move(custom);
  fire(event);
}

}  // namespace platform
