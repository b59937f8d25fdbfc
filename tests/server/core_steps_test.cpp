// The connection core's steps by name: a connection cut in one is counted under it, the log hears
// of failures at most once a second per step, and the operator reads the counts.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

#include "live_server.h"
#include "router_host.h"
#include "tls_probe.h"

namespace quillora::test {
namespace {

using namespace std::chrono_literals;
using http::Step;

// A core on routes of the test's own: one answers at once, one throws, one holds its reply until
// let go, one answers with more than the socket buffers hold.
class CoreSteps : public testing::Test {
 protected:
  void SetUp() override {
    dir_ = freshTestDir("steps");
    host_ = std::make_unique<RouterHost>(dir_);
    auto& router = host_->router();
    router.get("/quick", [](const http::Request&, http::Response& res) {
      res.setContent("ok", "text/plain");
    });
    router.get("/throws", [](const http::Request&, http::Response&) {
      throw std::runtime_error("a broken handler");
    });
    router.getDeferred("/held", [this](const http::Request&, http::Done done) {
      std::unique_lock lock(mutex_);
      ++held_;
      changed_.notify_all();
      changed_.wait(lock, [this] { return released_; });
      http::Response res;
      res.setContent("late", "text/plain");
      done(std::move(res));
    });
    router.get("/large", [](const http::Request&, http::Response& res) {
      res.setContent(std::string(64 << 20, 'x'), "text/plain");
    });
    host_->start({}, [this](const std::string& line) {
      std::lock_guard lock(mutex_);
      lines_.push_back({std::chrono::steady_clock::now(), line});
      changed_.notify_all();
    });
  }
  void TearDown() override {
    release();
    host_.reset();
    std::filesystem::remove_all(dir_);
  }

  uint64_t failures(Step step) { return host_->server().failures()[static_cast<size_t>(step)]; }
  // Waits (within a bound) until `step` has counted `count` failures, and gives all the counts.
  http::StepCounts once(Step step, uint64_t count) {
    for (int i = 0; i < 2000 && failures(step) < count; ++i) std::this_thread::sleep_for(5ms);
    return host_->server().failures();
  }
  void release() {
    std::lock_guard lock(mutex_);
    released_ = true;
    changed_.notify_all();
  }
  bool heldOne() {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, 10s, [this] { return held_ > 0; });
  }
  struct Line {
    std::chrono::steady_clock::time_point at;
    std::string text;
  };
  std::vector<Line> linesOnceThereAre(size_t count) {
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, 10s, [&] { return lines_.size() >= count; });
    return lines_;
  }

  std::unique_ptr<RouterHost> host_;

 private:
  std::filesystem::path dir_;
  std::mutex mutex_;
  std::condition_variable changed_;
  int held_ = 0;
  bool released_ = false;
  std::vector<Line> lines_;
};

http::StepCounts only(Step step) {
  http::StepCounts counts{};
  counts[static_cast<size_t>(step)] = 1;
  return counts;
}

TEST_F(CoreSteps, AConnectionCutInEachStepIsCountedUnderIt) {
  const int port = host_->port();
  // The ordinary ends count nothing: a connection closed unused, and a kept-alive one closed
  // after its reply.
  {
    Probe unused(port);
    ASSERT_TRUE(unused.connected());
    Probe kept(port);
    kept.send(getRequest("/quick"));
    ASSERT_EQ(kept.replies(1).size(), 1u);
  }
  {
    ProbeOptions raw;
    raw.handshake = false;
    Probe probe(port, raw);
    probe.send(std::string("\x16\x03\x01\x00\xff\x01", 6));  // half a hello
  }
  EXPECT_EQ(once(Step::Handshake, 1), only(Step::Handshake)) << "handshake";
  // The client hangs up; where the server cannot be caught in the middle otherwise (after a whole
  // reply, or while it waits for a handler) it resets the connection instead. A reset throws away
  // what the server has not read yet, the end of the TLS handshake among it.
  struct Case {
    const char* what;
    Step step;
    std::string sent;
    bool readsFirst;  // reads the start of a reply, then resets
  };
  const Case cases[] = {
      {"half a header", Step::Header, "GET /quick HTTP/1.1\r\nHost: x", false},
      {"half a body", Step::Body,
       "POST /quick HTTP/1.1\r\nHost: x\r\nContent-Length: 100\r\n\r\n12345", false},
      {"during the reply's write", Step::Write, getRequest("/large"), true},
      {"waiting for the next request", Step::KeepAlive, getRequest("/quick"), true},
  };
  for (const auto& c : cases) {
    const auto before = host_->server().failures();
    {
      Probe probe(port);
      ASSERT_TRUE(probe.connected()) << c.what;
      probe.send(c.sent);
      if (c.readsFirst) {
        probe.replies(1, 300ms);
        probe.cut();
      }
    }
    auto expected = before;
    ++expected[static_cast<size_t>(c.step)];
    EXPECT_EQ(once(c.step, expected[static_cast<size_t>(c.step)]), expected) << c.what;
  }
  // The handler: a client that gave up while its request ran, and a handler that failed (its
  // client hears a 500 and may go on).
  const auto before = failures(Step::Handle);
  {
    Probe gaveUp(port);
    gaveUp.send(getRequest("/held"));
    ASSERT_TRUE(heldOne());
    gaveUp.cut();
    release();
    EXPECT_EQ(once(Step::Handle, before + 1)[static_cast<size_t>(Step::Handle)], before + 1);
  }
  Probe broken(port);
  broken.send(getRequest("/throws") + getRequest("/quick"));
  const auto replies = broken.replies(2);
  ASSERT_EQ(replies.size(), 2u);
  EXPECT_EQ(replies[0].substr(0, 12), "HTTP/1.1 500");
  EXPECT_EQ(replies[1].substr(0, 12), "HTTP/1.1 200");
  EXPECT_EQ(failures(Step::Handle), before + 2);
  EXPECT_EQ(failures(Step::Write), 1u);  // the cut client's reply is not counted again
}

// A burst of failures is one line, and the rest of its second one more when the second is over.
TEST_F(CoreSteps, TheLogHearsOfAStepsFailuresAtMostOnceASecond) {
  for (int i = 0; i < 5; ++i) {
    {
      Probe probe(host_->port());
      probe.send("GET /quick HTTP/1.1\r\n");
    }
    once(Step::Header, i + 1);
  }
  const auto lines = linesOnceThereAre(2);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].text.rfind("connections failed in the header: 1 (1 since the start)", 0), 0u)
      << lines[0].text;
  EXPECT_EQ(lines[1].text.rfind("connections failed in the header: 4 (5 since the start)", 0), 0u)
      << lines[1].text;
  EXPECT_GE(lines[1].at - lines[0].at, 1s);
}

// The counts are the operator's: not for the app's shared password, nor for a player.
TEST(OperatorStatus, AnswersTheOperatorsSecretOnly) {
  const std::string secret = "an-operator-secret-of-some-length";
  LiveServer server(nlohmann::json{{"operatorSecret", secret}});
  const Player alice = server.signIn("alice");
  {
    Probe hangsUp(server.port());
    hangsUp.send("GET /api/v1/checkconnection HTTP/1.1\r\n");
  }
  struct Case {
    const char* what;
    httplib::Headers headers;
    int status;
  };
  const Case cases[] = {
      {"no authorization", {}, 401},
      {"the app's Basic password", {{"Authorization", server.basic()}}, 401},
      {"a player's proof",
       {{"Authorization", server.basic()}, {"blobid", alice.blobid}, {"fbtoken", alice.token}},
       401},
      {"another secret", {{"Authorization", "Bearer " + secret + "x"}}, 401},
      {"the operator's secret", {{"Authorization", "Bearer " + secret}}, 200},
  };
  for (const auto& c : cases) {
    const auto reply = server.raw("GET", "/operator/status", c.headers);
    EXPECT_EQ(reply.status, c.status) << c.what;
    EXPECT_EQ(reply.body.contains("failures"), c.status == 200) << c.what;
  }
  nlohmann::json status;
  for (int i = 0; i < 1000; ++i) {
    status = server.raw("GET", "/operator/status", {{"Authorization", "Bearer " + secret}}).body;
    if (status["failures"]["header"] == 1) break;
    std::this_thread::sleep_for(5ms);
  }
  EXPECT_EQ(status["failures"], nlohmann::json({{"handshake", 0},
                                                {"header", 1},
                                                {"body", 0},
                                                {"handle", 0},
                                                {"write", 0},
                                                {"keep-alive", 0}}));
  EXPECT_GE(status["connections"]["open"], 1);

  // Without a secret set the route is not there.
  LiveServer plain;
  EXPECT_EQ(plain.raw("GET", "/operator/status", {{"Authorization", "Bearer "}}).status, 404);
}

}  // namespace
}  // namespace quillora::test
