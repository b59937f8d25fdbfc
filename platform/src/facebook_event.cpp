// The two kinds of plug-in event every implementation reports.
#include "platform/facebook.h"

namespace platform {

// didComplete is derived as the opposite of isError, so a session event never carries both flags
// set. response keeps its default.
FacebookEvent FacebookEvent::session(const std::string& phase, const std::string& token,
                                     bool isError) {
  FacebookEvent event;
  event.type = "session";
  event.phase = phase;
  event.token = token;
  event.isError = isError;
  event.didComplete = !isError;
  return event;
}

// Same flag rule as session(); phase and token keep their defaults here.
FacebookEvent FacebookEvent::request(const std::string& response, bool isError) {
  FacebookEvent event;
  event.type = "request";
  event.response = response;
  event.isError = isError;
  event.didComplete = !isError;
  return event;
}

}  // namespace platform
