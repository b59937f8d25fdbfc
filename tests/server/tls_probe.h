// A raw TLS client for the core's own behaviour: versions and ciphers, pipelining, deadlines and
// caps. Every operation has a bound, so a server that stalls fails the test instead of hanging it.
#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace quillora::test {

struct ProbeOptions {
  int minVersion = 0, maxVersion = 0;  // TLS1_2_VERSION ...; 0: OpenSSL's default
  std::string ciphers;                 // TLS 1.2 cipher list; empty: OpenSSL's default
  std::string source = "127.0.0.1";    // the loopback address to connect from
  bool handshake = true;
};

class Probe {
 public:
  Probe(int port, const ProbeOptions& options = {});
  ~Probe();
  bool connected() const;  // TCP, and TLS unless told not to
  void send(const std::string& bytes);
  // The next `count` whole replies (status line, headers and body), fewer when the connection
  // ends or `within` passes first.
  std::vector<std::string> replies(size_t count,
                                   std::chrono::milliseconds within = std::chrono::seconds(10));
  // True once the server closes the connection, waiting at most `within`.
  bool closedWithin(std::chrono::milliseconds within);
  // Drops the connection at once with a reset, as a client that crashes or gives up does.
  void cut();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// "GET path HTTP/1.1" with a Host header and the given extra header lines.
std::string getRequest(const std::string& path, const std::string& extraHeaders = "");

}  // namespace quillora::test
