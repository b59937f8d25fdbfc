// The HTTPS core: Boost.Beast on Asio with TLS through Asio's OpenSSL stream. Connections are
// coroutines on a few I/O threads, so an idle keep-alive or a waiting long-poll costs memory,
// not a thread; handlers run on a small worker pool, so the I/O threads never wait on disk.
// Every stage has a deadline and connections are capped in all and per client address.
#pragma once

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "router.h"

namespace quillora::http {

struct Limits {
  std::chrono::milliseconds handshake{5000};  // TLS handshake
  std::chrono::milliseconds header{5000};     // a whole request header, from its first byte
  std::chrono::milliseconds idle{30000};      // a keep-alive waiting for its next request
  std::chrono::milliseconds body{60000};      // a whole body
  std::chrono::milliseconds write{60000};     // a whole reply
  size_t maxConnections = 10000;
  size_t maxPerAddress = 256;
  size_t headerBytes = 16 * 1024;
  size_t bodyBytes = 8 * 1024 * 1024 + 256 * 1024;
  int backlog = 4096;
  size_t ioThreads = 2;
  size_t workerThreads = 4;
};

// Writes the body of a refusal the core makes itself (a body over the limit, too many
// connections, a malformed request), in the shape the path's clients expect.
using Refusal =
    std::function<void(const std::string& path, Response& res, const std::string& message)>;
// Called once per reply written, with the time since the request's header was read.
using Logger = std::function<void(const Request& req, int status, double ms)>;

class Server {
 public:
  Server(const Router& router, const std::filesystem::path& certFile,
         const std::filesystem::path& keyFile, Limits limits);
  ~Server();
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  void setRefusal(Refusal refusal);
  void setLogger(Logger logger);

  // Binds (port 0 picks a free one), starts the threads and gives the port.
  int listen(const std::string& host, int port);
  // Stops accepting, lets the replies in flight finish for a moment, then closes everything.
  // Safe to call twice.
  void stop();

  size_t openConnections() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// Raises this process's soft limit of open files to its hard limit (and the hard limit to
// `wanted` when allowed); gives the soft limit now in force.
size_t raiseOpenFileLimit(size_t wanted);

}  // namespace quillora::http
