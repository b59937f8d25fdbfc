/*
 * Counts events in fixed windows of time, one row of flow_counts per name and window start.
 * flowWait only reads a row, countFlow adds to it, and takeFlow adds and judges in one step. All
 * three derive the same name and start, so they meet on the same row, and dropSpentFlows deletes
 * rows once their window ends.
 */
#include "flow_limits.h"

#include <arpa/inet.h>

#include <cstring>

#include "api.h"

namespace quillora::server {

namespace {
std::string nameOf(const FlowLimit& limit, const std::string& who) {
  return std::string(limit.kind) + ":" + who;
}

// With 60-second windows, 125 gives 120, so a wait asked for then is 120 + 60 - 125 = 55 seconds.
int64_t windowOf(const FlowLimit& limit, int64_t now) {
  return now - now % limit.windowSeconds;
}
}  // namespace

int64_t flowWait(Connection& db, const FlowLimit& limit, const std::string& who, int64_t now) {
  const int64_t start = windowOf(limit, now);
  const auto count =
      db.integer("SELECT count FROM flow_counts WHERE name = ?1 AND window_start = ?2",
                 {nameOf(limit, who), start})
          .value_or(0);
  return count < limit.most ? 0 : start + limit.windowSeconds - now;
}

void countFlow(Connection& db, const FlowLimit& limit, const std::string& who, int64_t now) {
  const int64_t start = windowOf(limit, now);
  db.exec(
      "INSERT INTO flow_counts(name, window_start, count, expires) VALUES (?1, ?2, 1, ?3) "
      "ON CONFLICT(name, window_start) DO UPDATE SET count = flow_counts.count + 1",
      {nameOf(limit, who), start, start + limit.windowSeconds});
}

void takeFlow(Connection& db, const FlowLimit& limit, const std::string& who, int64_t now,
              const char* message) {
  const int64_t start = windowOf(limit, now);
  // Adding and reading back in one statement gives simultaneous requests different counts.
  const auto count = db.integer(
      "INSERT INTO flow_counts(name, window_start, count, expires) VALUES (?1, ?2, 1, ?3) "
      "ON CONFLICT(name, window_start) DO UPDATE SET count = flow_counts.count + 1 "
      "RETURNING count",
      {nameOf(limit, who), start, start + limit.windowSeconds});
  // The count already includes this event, hence > here but < in flowWait: with most 5, the fifth
  // passes and the sixth throws.
  if (count.value_or(0) > limit.most) {
    throw ApiError(429, message, start + limit.windowSeconds - now);
  }
}

std::string clientOf(const std::string& address) {
  unsigned char bytes[16];
  // Plain IPv4 text doesn't parse as IPv6 and returns unchanged.
  if (inet_pton(AF_INET6, address.c_str(), bytes) != 1) return address;
  static const unsigned char kMapped[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff};
  char text[INET6_ADDRSTRLEN];
  if (std::memcmp(bytes, kMapped, sizeof kMapped) == 0) {
    return inet_ntop(AF_INET, bytes + 12, text, sizeof text) ? text : address;
  }
  // Clearing the low 64 bits gives every address of one /64 the same name.
  std::memset(bytes + 8, 0, 8);
  return inet_ntop(AF_INET6, bytes, text, sizeof text) ? std::string(text) + "/64" : address;
}

// At now == expires, windowOf already gives the next window, so <= removes no row still being
// counted.
void dropSpentFlows(Connection& db, int64_t now) {
  db.exec("DELETE FROM flow_counts WHERE expires <= ?1", {now});
}

}  // namespace quillora::server
