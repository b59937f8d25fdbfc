// How often a name can be tried and an address can try, so that guessing passwords gets
// nowhere while a real player is never locked out for good:
//   - a name: 5 wrong passwords freely, then each further try waits 1 s after the last wrong
//     one, doubling with every wrong one up to 15 minutes; a right one clears the count;
//   - an address (an IPv6 address by its /64 network): 20 wrong passwords freely, then the
//     same doubling waits;
//   - a count is forgotten a day after its last wrong password;
//   - new players: 5 an hour from one address.
// The counts are kept in the sign-in service's database, beside its accounts: several instances
// on one PostgreSQL then count every try once between them (counts kept in each would let N
// times the numbers through), and a restart forgets none of them.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "db.h"

namespace quillora::standin {

class SignInLimits {
 public:
  // Seconds on the wall clock, which every instance and a restart share; tests give their own.
  using Clock = std::function<double()>;
  explicit SignInLimits(server::Database& db, Clock clock = {});

  // The seconds this sign-in must still wait (0: it may be tried now).
  int64_t waitFor(const std::string& nameKey, const std::string& address);
  void failed(const std::string& nameKey, const std::string& address);
  void succeeded(const std::string& nameKey);

  // The seconds before this address may make another player (0: now), and the making of one.
  int64_t creationWait(const std::string& address);
  void created(const std::string& address);

  static constexpr int kFreePerName = 5, kFreePerAddress = 20, kCreationsPerHour = 5;
  static constexpr double kLongestWait = 15 * 60, kForgetAfter = 24 * 3600;

 private:
  int64_t nowMs() const;
  int64_t wait(server::Connection& db, const std::string& row, int free, int64_t now);

  server::Database& db_;
  Clock clock_;
};

// The part of an address that one party holds: the address itself, an IPv6 one's /64.
std::string addressKey(const std::string& address);

}  // namespace quillora::standin
