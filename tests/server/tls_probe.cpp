#include "tls_probe.h"

#include <openssl/ssl.h>

#include <optional>
#include <utility>

#include <boost/asio.hpp>
#include <boost/asio/ssl.hpp>

namespace quillora::test {

namespace asio = boost::asio;
using boost::system::error_code;
using tcp = asio::ip::tcp;

struct Probe::Impl {
  asio::io_context ioc;
  asio::ssl::context tls{asio::ssl::context::tls_client};
  std::optional<asio::ssl::stream<tcp::socket>> streamHolder;  // made once `tls` is set up
  asio::ssl::stream<tcp::socket>& stream() { return *streamHolder; }
  bool useTls = true, ok = false;
  std::string pending;

  // Runs one asynchronous step for at most `within`; a step still running then is cancelled.
  template <class Start>
  error_code bounded(Start start, std::chrono::milliseconds within) {
    // would_block marks a step that has not finished; the handler overwrites it. The context needs
    // restart() before each run, because once it has run out of work it would return at once.
    error_code result = asio::error::would_block;
    ioc.restart();
    start(result);
    ioc.run_for(within);
    if (result == asio::error::would_block) {
      error_code ignored;
      stream().lowest_layer().cancel(ignored);
      // After the cancel the context runs until the handler has been called. The handler writes to
      // locals of this function and its callers, so returning earlier would leave it with dangling
      // references.
      ioc.restart();
      ioc.run();
      result = asio::error::timed_out;
    }
    return result;
  }

  error_code readSome(std::chrono::milliseconds within) {
    char buffer[16384];
    size_t got = 0;
    auto ec = bounded(
        [&](error_code& out) {
          auto done = [&](error_code ec, size_t n) {
            out = ec;
            got = n;
          };
          if (useTls) {
            stream().async_read_some(asio::buffer(buffer), done);
          } else {
            stream().next_layer().async_read_some(asio::buffer(buffer), done);
          }
        },
        within);
    // Whatever was read is kept even when the step ends in an error; got stays 0 if nothing came.
    pending.append(buffer, got);
    return ec;
  }
};

Probe::Probe(int port, const ProbeOptions& options) : impl_(std::make_unique<Impl>()) {
  auto& s = *impl_;
  s.useTls = options.handshake;
  SSL_CTX* native = s.tls.native_handle();
  if (options.minVersion) SSL_CTX_set_min_proto_version(native, options.minVersion);
  if (options.maxVersion) SSL_CTX_set_max_proto_version(native, options.maxVersion);
  // Old versions need OpenSSL's lowest security level to be offered at all.
  if (options.minVersion && options.minVersion < TLS1_2_VERSION) {
    SSL_CTX_set_security_level(native, 0);
  }
  if (!options.ciphers.empty()) SSL_CTX_set_cipher_list(native, options.ciphers.c_str());
  s.tls.set_verify_mode(asio::ssl::verify_none);
  // A TLS stream takes its settings from the context when it is created, so versions, ciphers and
  // security level have to be set before this.
  s.streamHolder.emplace(s.ioc, s.tls);
  error_code ec;
  auto& socket = s.stream().next_layer();
  socket.open(tcp::v4(), ec);
  // Binding before the connect fixes the address the server sees; port 0 lets the system pick a
  // free port.
  socket.bind(tcp::endpoint(asio::ip::make_address(options.source), 0), ec);
  if (ec) return;
  const tcp::endpoint server(asio::ip::make_address("127.0.0.1"),
                             static_cast<unsigned short>(port));
  ec = s.bounded(
      [&](error_code& out) { socket.async_connect(server, [&](error_code e) { out = e; }); },
      std::chrono::seconds(10));
  if (ec) return;
  if (s.useTls) {
    ec = s.bounded(
        [&](error_code& out) {
          s.stream().async_handshake(asio::ssl::stream_base::client,
                                     [&](error_code e) { out = e; });
        },
        std::chrono::seconds(10));
  }
  // Without a handshake ec still holds the successful connect, so a plain connection counts as
  // connected.
  s.ok = !ec;
}

Probe::~Probe() = default;

bool Probe::connected() const {
  return impl_->ok;
}

void Probe::send(const std::string& bytes) {
  auto& s = *impl_;
  s.bounded(
      [&](error_code& out) {
        auto done = [&](error_code e, size_t) { out = e; };
        if (s.useTls) {
          // The buffer only points at the caller's bytes, which is enough because bounded() does
          // not return before the handler has run.
          asio::async_write(s.stream(), asio::buffer(bytes), done);
        } else {
          asio::async_write(s.stream().next_layer(), asio::buffer(bytes), done);
        }
      },
      std::chrono::seconds(10));
}

std::vector<std::string> Probe::replies(size_t count, std::chrono::milliseconds within) {
  auto& s = *impl_;
  const auto until = std::chrono::steady_clock::now() + within;
  std::vector<std::string> out;
  while (out.size() < count) {
    const auto end = s.pending.find("\r\n\r\n");
    if (end != std::string::npos) {
      size_t length = 0;
      const auto at = s.pending.find("Content-Length: ");
      // The length counts only if its header stands before the blank line, not in a body; without
      // one the body is taken as empty. With the blank line at 60 and a length of 5, the reply is
      // 60 + 4 + 5 = 69 bytes.
      if (at != std::string::npos && at < end) length = std::stoul(s.pending.substr(at + 16));
      if (s.pending.size() >= end + 4 + length) {
        out.push_back(s.pending.substr(0, end + 4 + length));
        s.pending.erase(0, end + 4 + length);
        continue;
      }
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        until - std::chrono::steady_clock::now());
    // An incomplete reply stays in pending when time runs out or the connection ends.
    if (left.count() <= 0 || s.readSome(left)) break;
  }
  return out;
}

bool Probe::closedWithin(std::chrono::milliseconds within) {
  auto& s = *impl_;
  const auto until = std::chrono::steady_clock::now() + within;
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        until - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    const auto ec = s.readSome(left);
    if (ec == asio::error::timed_out) return false;
    // Data that arrives only prolongs the wait; an error other than the timeout, a reset included,
    // counts as closed.
    if (ec) return true;
  }
}

void Probe::cut() {
  auto& socket = impl_->stream().next_layer();
  error_code ignored;
  // Lingering for zero seconds makes close() send a reset instead of the usual orderly end.
  socket.set_option(asio::socket_base::linger(true, 0), ignored);
  socket.close(ignored);
}

std::string getRequest(const std::string& path, const std::string& extraHeaders) {
  return "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" + extraHeaders + "\r\n";
}

}  // namespace quillora::test
