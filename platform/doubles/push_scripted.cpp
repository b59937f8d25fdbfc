/*
 * Builds push events for tests, a registration with a token or a notification with its text and
 * custom data, and passes them to fire().
 */
#include "platform/push.h"

namespace platform {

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
