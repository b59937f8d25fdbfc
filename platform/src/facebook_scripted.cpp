/*
 * Builds session and request events from plain arguments and hands each one to fire(), and filters
 * the recorded calls by kind.
 */
#include "platform/facebook.h"

namespace platform {

std::vector<ScriptedFacebook::Call> ScriptedFacebook::callsOf(const std::string& kind) const {
  // Holds copies in recorded order, so the result is unaffected by later changes to calls_; it is
  // empty when nothing matches.
  std::vector<Call> found;
  for (const Call& call : calls_)
    if (call.kind == kind) found.push_back(call);
  return found;
}

void ScriptedFacebook::fireSession(const std::string& phase, const std::string& token,
                                   bool isError) {
  FacebookEvent event;
  event.type = "session";
  event.phase = phase;
  event.token = token;
  event.isError = isError;
  event.didComplete = !isError;
  fire(event);
}

void ScriptedFacebook::fireRequest(const std::string& response, bool isError) {
  FacebookEvent event;
  event.type = "request";
  event.response = response;
  event.isError = isError;
  event.didComplete = !isError;
  fire(event);
}

}  // namespace platform
