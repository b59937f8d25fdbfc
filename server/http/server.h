// The HTTPS core: Boost.Beast on Asio with TLS through OpenSSL (tls_stream.h). Connections are
// coroutines on a few I/O threads, so an idle keep-alive or a waiting long-poll costs memory,
// not a thread; handlers run on a small worker pool, so the I/O threads never wait on disk.
// Every step of a connection has a deadline, and its failures are counted by step (Step);
// connections are capped in all and per client address; bodies are bounded by their route and
// share one memory budget; upload routes run on a lane of their own.
#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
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
  // A body's size is its route's (Router::bodyRule). Every body in flight takes its share of one
  // budget for the whole server before it is read; an upload waits for its share up to
  // `bodyBudgetWait`, then is refused (503), and cannot take the last quarter, which is the
  // forms'. After its first `bodyGrace`, a body must keep coming at `bodyMinRate` bytes a second
  // on average (0: no minimum), or it is cut.
  size_t bodyBudgetBytes = 256 * 1024 * 1024;
  std::chrono::milliseconds bodyBudgetWait{10000};
  size_t bodyMinRate = 16 * 1024;
  std::chrono::milliseconds bodyGrace{5000};
  BodyBounds bodyBounds;
  int backlog = 4096;
  // Several instances of the server on one machine share one port (SO_REUSEPORT): the kernel
  // spreads new connections over them, so each holds its share under its own open-file limit.
  bool reusePort = false;
  size_t ioThreads = 2;
  size_t workerThreads = 4;
  // The upload lane: the threads that run upload routes (decoding pictures), and how many more
  // uploads may wait for one; one more is refused at once (503 with Retry-After).
  size_t uploadThreads = 2;
  size_t uploadQueue = 64;
};

// Writes the body of a refusal the core makes itself (a body over the limit, too many
// connections, a malformed request), in the shape the path's clients expect.
using Refusal =
    std::function<void(const std::string& path, Response& res, const std::string& message)>;
// Called once per reply written, with the time since the request's header was read.
using Logger = std::function<void(const Request& req, int status, double ms)>;
// Where the core's own lines go (connections that failed, at most a line a second per step).
using Notice = std::function<void(const std::string& line)>;

// The steps of a connection, in their order. A connection that ends in one other than the
// ordinary way (the client closing a kept-alive connection, or leaving it idle past its deadline)
// is counted under that step: the TLS handshake; the header, from the wait for a new
// connection's first byte to the blank line; the body (a body over the limit among them); the
// handler (it failed, gave no reply, or the client left while it ran); the reply's write; and a
// kept-alive connection's wait for its next request (a reset).
enum class Step : size_t { Handshake, Header, Body, Handle, Write, KeepAlive };
inline constexpr size_t kSteps = 6;
// "handshake", "header", "body", "handle", "write", "keep-alive".
const char* stepName(Step step);
using StepCounts = std::array<std::uint64_t, kSteps>;

class Server {
 public:
  Server(const Router& router, const std::filesystem::path& certFile,
         const std::filesystem::path& keyFile, Limits limits);
  ~Server();
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  void setRefusal(Refusal refusal);
  void setLogger(Logger logger);
  void setNotice(Notice notice);

  // Binds (port 0 picks a free one), starts the threads and gives the port.
  int listen(const std::string& host, int port);
  // Stops accepting, lets the replies in flight finish for a moment, then closes everything.
  // Safe to call twice.
  void stop();

  size_t openConnections() const;
  // Uploads on the upload lane, running or waiting for a thread.
  size_t uploadsHeld() const;
  // Connections that failed in each step since the server was made, indexed by Step.
  StepCounts failures() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// Raises this process's soft limit of open files to its hard limit (and the hard limit to
// `wanted` when allowed); gives the soft limit now in force.
size_t raiseOpenFileLimit(size_t wanted);

}  // namespace quillora::http
