/*
 * Turns a push event into a JSON record whose fields depend on its type; badge appears only when
 * set.
 */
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

}  // namespace platform
