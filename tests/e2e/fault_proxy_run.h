// The fault proxy (tests/support/fault_proxy.cpp) between the games and a LiveServer: the games
// are given its address, and a test turns its faults on and off between script lines, so that
// exactly the request it means meets the fault.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

#include "live_server.h"

namespace e2e {

class FaultProxy {
 public:
  // Faults of `kinds` (a comma list) for the first of every `every` requests to each of the
  // `only` paths ("/api/v1/usercontents"), while they are on; its log goes in `dir`.
  FaultProxy(const quillora::test::LiveServer& server, const std::string& kinds, int every,
             const std::vector<std::string>& only, const std::filesystem::path& dir);
  ~FaultProxy();
  FaultProxy(const FaultProxy&) = delete;
  FaultProxy& operator=(const FaultProxy&) = delete;

  // "" until it listens.
  const std::string& root() const { return root_; }
  // Each returns once the proxy has said it switched; false when it did not within 10 s.
  bool on() { return flip(true); }
  bool off() { return flip(false); }
  // What it did to requests to `what` (method and path, "POST /api/v1/usercontents"): how many
  // got the fault `kind`, or were passed on when `kind` is a status ("200").
  int answered(const std::string& what, const std::string& kind) const;
  std::string log() const;

 private:
  bool flip(bool faulty);
  // Waits until the log holds `text` `times` times.
  bool logged(const std::string& text, int times) const;

  std::filesystem::path logFile_;
  pid_t pid_ = -1;
  std::string root_;
  int ons_ = 0, offs_ = 0;  // switches asked for so far
};

}  // namespace e2e
