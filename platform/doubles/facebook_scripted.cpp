/*
 * Lets a test play the Facebook side: callsOf() copies the recorded calls of one kind, in call
 * order, and the two fire methods build a session or request event and pass it to fire().
 */
#include "platform/facebook.h"

namespace platform {

std::vector<ScriptedFacebook::Call> ScriptedFacebook::callsOf(const std::string& kind) const {
  std::vector<Call> found;
  for (const Call& call : calls_)
    if (call.kind == kind) found.push_back(call);
  return found;
}

void ScriptedFacebook::fireSession(const std::string& phase, const std::string& token,
                                   bool isError) {
  fire(FacebookEvent::session(phase, token, isError));
}

void ScriptedFacebook::fireRequest(const std::string& response, bool isError) {
  fire(FacebookEvent::request(response, isError));
}

}  // namespace platform
