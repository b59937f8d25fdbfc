// A crowd on the loopback interface: 2,000 idle keep-alive connections, 500 that send their
// header a byte at a time and 200 waiting push polls, all held at once, while a normal request is
// answered and a player signs in; and 3,000 idle ones spread over two instances on one port.
// Bounded: every wait has a limit, every address is a loopback one, and the whole test takes a
// few seconds. bench/server_load holds 50,000 over several instances.
#include <gtest/gtest.h>

// Before Asio: its awaitable.hpp uses std::exchange without including it.
#include <utility>

#include <atomic>
#include <boost/asio.hpp>
#include <boost/asio/ssl.hpp>
#include <thread>

#include "http/server.h"
#include "live_server.h"

namespace quillora::test {
namespace {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;
using boost::system::error_code;
using Stream = asio::ssl::stream<tcp::socket>;
using namespace std::chrono_literals;

constexpr int kIdle = 2000, kSlow = 500, kPolls = 200;

enum class Kind { Idle, Slow, Poll };

class Crowd {
 public:
  explicit Crowd(int port) : port_(port) { tls_.set_verify_mode(asio::ssl::verify_none); }
  ~Crowd() {
    ioc_.stop();
    if (runner_.joinable()) runner_.join();
  }

  // Opens `count` connections of a kind from `addresses` loopback addresses, a wave at a time.
  void open(Kind kind, int count, const std::string& prefix, int addresses) {
    for (int i = 0; i < count; ++i) {
      const std::string source = prefix + std::to_string(1 + i % addresses);
      asio::co_spawn(ioc_, hold(kind, source, i), asio::detached);
    }
  }
  void run() {
    runner_ = std::thread([this] {
      auto guard = asio::make_work_guard(ioc_);
      ioc_.run();
    });
  }
  int ready() const { return ready_; }
  int failed() const { return failed_; }
  int pollsAnswered() const { return pollsAnswered_; }

 private:
  asio::awaitable<void> hold(Kind kind, std::string source, int n) {
    auto stream = std::make_unique<Stream>(ioc_, tls_);
    error_code ec;
    auto& socket = stream->next_layer();
    socket.open(tcp::v4(), ec);
    socket.bind(tcp::endpoint(asio::ip::make_address(source), 0), ec);
    if (!ec) {
      co_await socket.async_connect({asio::ip::make_address("127.0.0.1"), uint16_t(port_)},
                                    asio::redirect_error(asio::use_awaitable, ec));
    }
    if (!ec) {
      co_await stream->async_handshake(asio::ssl::stream_base::client,
                                       asio::redirect_error(asio::use_awaitable, ec));
    }
    if (ec) {
      ++failed_;
      co_return;
    }
    char buffer[4096];
    if (kind == Kind::Idle) {
      // One request, so the connection is a real client's kept-alive one.
      const std::string request = "GET /api/v1/checkconnection HTTP/1.1\r\nHost: x\r\n\r\n";
      co_await asio::async_write(*stream, asio::buffer(request),
                                 asio::redirect_error(asio::use_awaitable, ec));
      if (!ec) {
        co_await stream->async_read_some(asio::buffer(buffer),
                                         asio::redirect_error(asio::use_awaitable, ec));
      }
      if (ec) {
        ++failed_;
        co_return;
      }
      ++ready_;
      co_await stream->async_read_some(asio::buffer(buffer),
                                       asio::redirect_error(asio::use_awaitable, ec));
    } else if (kind == Kind::Poll) {
      const std::string request = "GET /push/poll?token=load-" + std::to_string(n) +
                                  " HTTP/1.1\r\nHost: x\r\nx-pushbots-appid: " + appId + "\r\n\r\n";
      co_await asio::async_write(*stream, asio::buffer(request),
                                 asio::redirect_error(asio::use_awaitable, ec));
      if (ec) {
        ++failed_;
        co_return;
      }
      ++ready_;
      co_await stream->async_read_some(asio::buffer(buffer),
                                       asio::redirect_error(asio::use_awaitable, ec));
      if (!ec) ++pollsAnswered_;
    } else {
      // A header that never ends, a byte a second.
      const std::string header =
          "GET /api/v1/checkconnection HTTP/1.1\r\nX-Slow: aaaaaaaaaaaaaaaaaaaa";
      asio::steady_timer tick(ioc_);
      for (size_t i = 0; i < header.size() && !ec; ++i) {
        co_await asio::async_write(*stream, asio::buffer(header.data() + i, 1),
                                   asio::redirect_error(asio::use_awaitable, ec));
        if (i == 0) ++ready_;
        tick.expires_after(1s);
        co_await tick.async_wait(asio::redirect_error(asio::use_awaitable, ec));
      }
    }
    held_.push_back(std::move(stream));  // kept open until the crowd goes
  }

 public:
  std::string appId;

 private:
  int port_;
  asio::ssl::context tls_{asio::ssl::context::tls_client};  // outlives the streams in ioc_
  asio::io_context ioc_;
  std::thread runner_;
  std::atomic<int> ready_{0}, failed_{0}, pollsAnswered_{0};
  std::vector<std::unique_ptr<Stream>> held_;
};

bool waitFor(const std::function<bool()>& done, std::chrono::seconds limit) {
  const auto until = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(20ms);
  }
  return true;
}

TEST(Load, ACrowdOfIdleSlowAndWaitingConnectionsLeavesTheServerAnswering) {
  // Both ends of every connection live in this process.
  const size_t wanted = 2 * (kIdle + kSlow + kPolls) + 1024;
  if (http::raiseOpenFileLimit(wanted) < wanted) GTEST_SKIP() << "too few open files allowed";
  // The slow headers are held for the whole test; their deadline has a test of its own, as has
  // the handshake's, which a slower build (sanitizers, a busy two-core machine) would otherwise
  // reach while 2,700 handshakes queue.
  LiveServer server(
      nlohmann::json{{"headerMs", 30000}, {"handshakeMs", 30000}, {"pushPollHoldMs", 60000}});

  Crowd crowd(server.port());
  crowd.appId = server.settings().pushAppId();
  crowd.run();
  crowd.open(Kind::Idle, kIdle, "127.0.1.", 10);
  crowd.open(Kind::Poll, kPolls, "127.0.2.", 1);
  crowd.open(Kind::Slow, kSlow, "127.0.3.", 5);
  ASSERT_TRUE(
      waitFor([&] { return crowd.ready() + crowd.failed() >= kIdle + kSlow + kPolls; }, 60s));
  ASSERT_EQ(crowd.failed(), 0);
  ASSERT_TRUE(
      waitFor([&] { return server.openConnections() >= size_t(kIdle + kSlow + kPolls); }, 30s));

  // A normal request gets its answer. A starved server would never give it; the limit is only
  // there to end the wait, generous for a busy two-core machine (bench/server_load measures how
  // fast the answer comes).
  httplib::SSLClient client("127.0.0.1", server.port());
  client.enable_server_certificate_verification(true);
  client.set_ca_cert_path(server.certFile().c_str());
  client.set_connection_timeout(10);
  client.set_read_timeout(10);
  client.set_write_timeout(10);
  auto answered = client.Get("/api/v1/checkconnection");
  ASSERT_TRUE(answered);
  EXPECT_EQ(answered->status, 200);
  // A sign-in, which asks the Graph stand-in, succeeds.
  const auto alice = server.signIn("alice");
  EXPECT_EQ(server.get("inventories/player/" + alice.id, &alice).status, 200);
  // Every poll is still waiting: none was turned away.
  EXPECT_EQ(crowd.pollsAnswered(), 0);
}

// Instances on one machine share one port and one PostgreSQL: the kernel spreads a crowd of
// idle connections over them, so each holds its share within its own open-file limit, and a
// player is served through the same port by whichever takes the connection.
TEST(Load, InstancesOnOnePortShareACrowdOfIdleConnections) {
  constexpr int kSpread = 3000;
  const size_t wanted = 2 * kSpread + 1024;
  if (http::raiseOpenFileLimit(wanted) < wanted) GTEST_SKIP() << "too few open files allowed";
  const nlohmann::json settings = {{"reusePort", true}, {"handshakeMs", 30000}};
  LiveServer first(server::Engine::Postgres, settings);
  QUILLORA_REQUIRE_RUNNING(first);
  LiveServer second(LiveServer::Beside{first, false, true}, settings);
  QUILLORA_REQUIRE_RUNNING(second);
  ASSERT_EQ(second.port(), first.port());

  Crowd crowd(first.port());
  crowd.run();
  crowd.open(Kind::Idle, kSpread, "127.0.4.", 30);
  ASSERT_TRUE(waitFor([&] { return crowd.ready() + crowd.failed() >= kSpread; }, 60s));
  ASSERT_EQ(crowd.failed(), 0);
  ASSERT_TRUE(waitFor(
      [&] { return first.openConnections() + second.openConnections() >= size_t(kSpread); }, 30s));
  EXPECT_GT(first.openConnections(), size_t(kSpread / 4));
  EXPECT_GT(second.openConnections(), size_t(kSpread / 4));

  const auto alice = first.signIn("alice");
  EXPECT_EQ(second.get("inventories/player/" + alice.id, &alice).status, 200);
}

}  // namespace
}  // namespace quillora::test
