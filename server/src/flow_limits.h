// Flow limits: how many of one kind of request a player (or an address) may make in a window of
// time, so that a script cannot take more than a person playing could. The counts are kept in
// the database, not in each instance: behind a balancer, or with several instances sharing one
// port, a client's requests spread over every instance, and limits kept apart would each let
// the whole number through.
#pragma once

#include <cstdint>
#include <string>

#include "db.h"

namespace quillora::server {

struct FlowLimit {
  const char* kind;       // what is counted: "turns", "uploads", "signins", "strangers"
  int64_t most;           // events in a window
  int64_t windowSeconds;  // windows start at multiples of this since 1970
};

// Seconds until one more event of `who` fits under `limit`: 0 when it fits now.
int64_t flowWait(Connection& db, const FlowLimit& limit, const std::string& who, int64_t now);
// Counts one event of `who`.
void countFlow(Connection& db, const FlowLimit& limit, const std::string& who, int64_t now);
// Counts one event and, when that is one more than the limit allows, throws ApiError 429 with
// Retry-After saying `message` (inside a transaction, the refused event is then not counted).
void takeFlow(Connection& db, const FlowLimit& limit, const std::string& who, int64_t now,
              const char* message);
// What one client holds of an address, to count it by: an IPv6 address's /64, which a home or a
// phone is given whole (counting single addresses there would count nothing), an IPv4 address
// (IPv4-mapped ones too) as it is.
std::string clientOf(const std::string& address);
// Drops the counts of windows that are over.
void dropSpentFlows(Connection& db, int64_t now);

}  // namespace quillora::server
