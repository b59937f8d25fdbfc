// The fault proxy (tests/support/fault_proxy.cpp) as a process of its own between the games of a
// test and a LiveServer: the games reach the server through root(), and the test switches the
// faults on and off between two script lines, each switch in effect when the call returns.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>

#include "live_server.h"

namespace quillora::test {

class FaultProxy {
 public:
  // `kinds` and `every` as the proxy takes them (--fault, --every); its log goes in `dir`.
  FaultProxy(const LiveServer& server, const std::string& kinds, int every,
             const std::filesystem::path& dir);
  ~FaultProxy();
  FaultProxy(const FaultProxy&) = delete;
  FaultProxy& operator=(const FaultProxy&) = delete;

  // The server's root address through the proxy; "" when it did not start.
  const std::string& root() const { return root_; }
  // False when the proxy did not say in time that the switch took effect.
  bool on() { return flip(true); }
  bool off() { return flip(false); }
  std::string log() const;

 private:
  bool flip(bool on);
  // How many lines of the log are `line`, waiting up to `ms` for there to be at least `least`.
  int waitForLines(const std::string& line, int least, int ms) const;

  std::filesystem::path log_;
  pid_t pid_ = -1;
  std::string root_;
};

}  // namespace quillora::test
