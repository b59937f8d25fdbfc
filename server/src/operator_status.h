// The operator's view of a running server: GET /operator/status answers what the connection core
// counts, the connections open and those that failed in each of their steps (see http::Step).
// It is the operator's alone, so it takes neither the app's Basic password, which every player's
// game holds, nor a player's proof: only `operatorSecret` of the server settings as a bearer
// token (`Authorization: Bearer SECRET`). Without a secret set the route is not there at all.
#pragma once

#include <functional>
#include <nlohmann/json.hpp>
#include <string>

#include "http/router.h"
#include "http/server.h"

namespace quillora::server {

inline constexpr const char* kOperatorStatusPath = "/operator/status";

// The reply's body: {"error": false, "connections": {"open": N}, "failures": {STEP: N, ...}}.
nlohmann::json operatorStatus(const http::Server& core);

// Serves the status from `core()`, asked at each request: the core is made after its routes.
void mountOperatorStatus(http::Router& router, const std::string& secret,
                         std::function<const http::Server&()> core);

}  // namespace quillora::server
