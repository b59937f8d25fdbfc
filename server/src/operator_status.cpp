/*
 * Answers the operator's status request with the connection core's counters, as JSON. The route's
 * handler checks the bearer secret first and only then asks for the core and reads it.
 */
#include "operator_status.h"

#include "api.h"
#include "util.h"

namespace quillora::server {

nlohmann::json operatorStatus(const http::Server& core) {
  nlohmann::json failures = nlohmann::json::object();
  const auto counts = core.failures();
  // Name and count are taken by the same index, and steps without failures are listed with 0.
  for (size_t i = 0; i < http::kSteps; ++i)
    failures[http::stepName(static_cast<http::Step>(i))] = counts[i];
  return {{"error", false},
          {"connections", {{"open", core.openConnections()}}},
          {"failures", failures}};
}

void mountOperatorStatus(http::Router& router, const std::string& secret,
                         std::function<const http::Server&()> core) {
  if (secret.empty()) return;
  // Secret and `core` are captured by value, since the handler runs long after this function has
  // returned.
  router.get(kOperatorStatusPath, [secret, core](const http::Request& req, http::Response& res) {
    if (!constantTimeEquals(req.header("Authorization"), "Bearer " + secret)) {
      res.status = 401;
      res.setHeader("WWW-Authenticate", "Bearer realm=\"quillora operator\"");
      return reply(res, {{"error", true}, {"message", "the operator's secret is needed"}});
    }
    // The counters change all the time, so no cache may keep a reply.
    res.setHeader("Cache-Control", "no-store");
    reply(res, operatorStatus(core()));
  });
}

}  // namespace quillora::server
