// Bodies against an attacker: each route takes the body it says (a small form unless it takes
// uploads) and bodies beyond their bounds are refused before any route parses them; all bodies
// in flight share one budget; uploads run on a lane of their own with a bounded queue, so
// ordinary requests never wait behind them; and a body trickled in is cut at the minimum rate.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "live_server.h"
#include "router_host.h"
#include "tls_probe.h"

namespace quillora::test {
namespace {

using namespace std::chrono_literals;

std::string request(const std::string& path, const std::string& type, const std::string& body) {
  return "POST " + path + " HTTP/1.1\r\nHost: x\r\nContent-Type: " + type +
         "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

std::string chunked(const std::string& path, const std::string& type, const std::string& body) {
  char size[32];
  std::snprintf(size, sizeof size, "%zx\r\n", body.size());
  return "POST " + path + " HTTP/1.1\r\nHost: x\r\nContent-Type: " + type +
         "\r\nTransfer-Encoding: chunked\r\n\r\n" + size + body + "\r\n0\r\n\r\n";
}

// The reply to what was sent on a connection of its own ("" when none came).
std::string answer(int port, const std::string& sent) {
  Probe probe(port);
  probe.send(sent);
  const auto replies = probe.replies(1);
  return replies.empty() ? "" : replies[0];
}

std::string statusOf(const std::string& reply) {
  return reply.substr(0, std::min(reply.find("\r\n"), reply.size()));
}

std::string formOf(size_t fields) {
  std::string form;
  for (size_t i = 0; i < fields; ++i) form += (i ? "&f" : "f") + std::to_string(i) + "=1";
  return form;
}

std::string multipartOf(size_t parts) {
  std::string body;
  for (size_t i = 0; i < parts; ++i) {
    body +=
        "--b\r\nContent-Disposition: form-data; name=\"f" + std::to_string(i) + "\"\r\n\r\n1\r\n";
  }
  return body + "--b--\r\n";
}

// A body of exactly `bytes`: a form's single field, JSON's single string, or a multipart body's
// single part.
std::string sized(const std::string& type, size_t bytes) {
  if (type.starts_with("multipart")) {
    const std::string head = "--b\r\nContent-Disposition: form-data; name=\"f\"\r\n\r\n",
                      tail = "\r\n--b--\r\n";
    return head + std::string(bytes - head.size() - tail.size(), 'x') + tail;
  }
  if (type == "application/json") return "{\"a\":\"" + std::string(bytes - 8, 'x') + "\"}";
  return "a=" + std::string(bytes - 2, 'x');
}

TEST(CoreBodies, EachRouteTakesTheBodyItSaysAndNoMore) {
  LiveServer server(nlohmann::json{{"uploadLimitBytes", 1000}});
  const size_t form = 64 * 1024, upload = 1000 + 512 * 1024;
  const std::string formType = "application/x-www-form-urlencoded", json = "application/json",
                    multipart = "multipart/form-data; boundary=b";
  struct Case {
    const char* route;
    std::string path, type;
    size_t limit;
  };
  // The sign-in lookup and the Graph's feed need no proof before their bodies are read: an
  // attacker's first choice.
  const Case cases[] = {
      {"sign-in lookup", "/api/v1/players/findbyfb/1", formType, form},
      {"a new game", "/api/v1/gamesessions", formType, form},
      {"the Graph's feed", "/graph/me/feed", formType, form},
      {"the push service", "/push/push/one", json, form},
      {"no route at all", "/nowhere", formType, form},
      {"the upload", "/api/v1/usercontents", multipart, upload},
  };
  for (const auto& c : cases) {
    for (const bool chunks : {false, true}) {
      for (const size_t size : {c.limit, c.limit + 1}) {
        const auto body = sized(c.type, size);
        const auto reply = answer(
            server.port(), chunks ? chunked(c.path, c.type, body) : request(c.path, c.type, body));
        const std::string what =
            std::string(c.route) + (chunks ? " in chunks, " : ", ") + std::to_string(size);
        if (size > c.limit) {
          EXPECT_EQ(statusOf(reply), "HTTP/1.1 413 Payload Too Large") << what;
          EXPECT_NE(reply.find("limit of " + std::to_string(c.limit) + " bytes"), std::string::npos)
              << what;
        } else {
          EXPECT_NE(statusOf(reply), "") << what;
          EXPECT_EQ(reply.find("request body"), std::string::npos) << what << ": " << reply;
        }
      }
    }
  }
  // The shape of a body is bounded too, whatever its size: fields of a form, parts of a
  // multipart body, JSON's depth.
  struct Shape {
    const char* what;
    std::string path, type, under, over, problem;
  };
  const Shape shapes[] = {
      {"form fields", "/api/v1/players/findbyfb/1", formType, formOf(256), formOf(257),
       "a form of more than 256 fields"},
      {"multipart parts", "/api/v1/usercontents", multipart, multipartOf(32), multipartOf(33),
       "a multipart body of more than 32 parts"},
      {"JSON depth", "/push/push/one", json, std::string(32, '[') + std::string(32, ']'),
       std::string(33, '[') + std::string(33, ']'), "JSON nested more than 32 deep"},
      {"JSON depth, brackets in strings", "/push/push/one", json,
       "[\"" + std::string(40, '[') + "\\\"[\"]", std::string(20000, '{'),
       "JSON nested more than 32 deep"},
  };
  for (const auto& s : shapes) {
    const auto under = answer(server.port(), request(s.path, s.type, s.under));
    EXPECT_EQ(under.find("request body"), std::string::npos) << s.what << ": " << under;
    const auto over = answer(server.port(), request(s.path, s.type, s.over));
    EXPECT_EQ(statusOf(over), "HTTP/1.1 400 Bad Request") << s.what;
    EXPECT_NE(over.find("request body of " + s.problem), std::string::npos) << s.what << over;
  }
}

// A core whose upload route holds every request until let go, beside an ordinary route.
class CoreLanes : public testing::Test {
 protected:
  void start(http::Limits limits) {
    dir_ = freshTestDir("lanes");
    host_ = std::make_unique<RouterHost>(dir_);
    auto& router = host_->router();
    router.get("/quick", [](const http::Request&, http::Response& res) {
      res.setContent("ok", "text/plain");
    });
    router.post("/form", [](const http::Request&, http::Response& res) {
      res.setContent("ok", "text/plain");
    });
    router.post("/upload",
                [this](const http::Request&, http::Response& res) {
                  std::unique_lock lock(mutex_);
                  ++running_;
                  changed_.notify_all();
                  changed_.wait(lock, [this] { return released_; });
                  res.setContent("kept", "text/plain");
                },
                {.bytes = 1 << 20, .upload = true});
    host_->start(limits);
  }
  void TearDown() override {
    release();
    host_.reset();
    std::filesystem::remove_all(dir_);
  }
  void release() {
    std::lock_guard lock(mutex_);
    released_ = true;
    changed_.notify_all();
  }
  bool running(int count) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, 10s, [&] { return running_ >= count; });
  }
  bool held(size_t count) {
    for (int i = 0; i < 2000 && host_->server().uploadsHeld() != count; ++i) {
      std::this_thread::sleep_for(5ms);
    }
    return host_->server().uploadsHeld() == count;
  }

  std::unique_ptr<RouterHost> host_;

 private:
  std::filesystem::path dir_;
  std::mutex mutex_;
  std::condition_variable changed_;
  int running_ = 0;
  bool released_ = false;
};

TEST_F(CoreLanes, OrdinaryRequestsAreAnsweredWhileUploadsWaitAndAFullQueueIsTold) {
  http::Limits limits;
  limits.workerThreads = 2;
  limits.uploadThreads = 2;
  limits.uploadQueue = 62;
  start(limits);
  const std::string upload = request("/upload", "application/octet-stream", "picture");
  std::vector<std::unique_ptr<Probe>> uploads;
  for (int i = 0; i < 64; ++i) {
    uploads.push_back(std::make_unique<Probe>(host_->port()));
    uploads.back()->send(upload);
  }
  ASSERT_TRUE(running(2));
  ASSERT_TRUE(held(64));
  // One more upload is told at once when to come back; a page and a form are answered.
  const auto full = answer(host_->port(), upload);
  EXPECT_EQ(statusOf(full), "HTTP/1.1 503 Service Unavailable");
  EXPECT_NE(full.find("Retry-After: 5"), std::string::npos);
  EXPECT_NE(full.find("too many uploads at once"), std::string::npos);
  Probe ordinary(host_->port());
  for (int i = 0; i < 8; ++i) {
    ordinary.send(i % 2 ? getRequest("/quick") : request("/form", "text/plain", "a=1"));
    const auto replies = ordinary.replies(1);
    ASSERT_EQ(replies.size(), 1u) << i;
    EXPECT_EQ(statusOf(replies[0]), "HTTP/1.1 200 OK");
  }
  release();
  for (auto& probe : uploads) {
    const auto replies = probe->replies(1);
    ASSERT_EQ(replies.size(), 1u);
    EXPECT_EQ(statusOf(replies[0]), "HTTP/1.1 200 OK");
  }
  EXPECT_TRUE(held(0));
}

TEST_F(CoreLanes, BodiesShareOneBudgetAndTheFormsKeepTheirQuarter) {
  http::Limits limits;
  limits.bodyBudgetBytes = 400 * 1024;
  limits.bodyBudgetWait = 200ms;
  start(limits);
  // The first upload holds 250 KB of the 300 KB uploads may take: the next waits, then is told.
  Probe first(host_->port());
  first.send(request("/upload", "application/octet-stream", std::string(250 * 1024, 'x')));
  ASSERT_TRUE(running(1));
  const std::string second =
      request("/upload", "application/octet-stream", std::string(100 * 1024, 'x'));
  const auto busy = answer(host_->port(), second);
  EXPECT_EQ(statusOf(busy), "HTTP/1.1 503 Service Unavailable");
  EXPECT_NE(busy.find("Retry-After: 5"), std::string::npos);
  EXPECT_NE(busy.find("the server is busy"), std::string::npos);
  // A form still has the budget's last quarter.
  EXPECT_EQ(
      statusOf(answer(host_->port(), request("/form", "text/plain", std::string(60 * 1024, 'x')))),
      "HTTP/1.1 200 OK");
  // A share comes back with its reply.
  release();
  ASSERT_EQ(first.replies(1).size(), 1u);
  EXPECT_EQ(statusOf(answer(host_->port(), second)), "HTTP/1.1 200 OK");
}

TEST_F(CoreLanes, ABodyTrickledInIsCutAtTheMinimumRate) {
  http::Limits limits;
  limits.bodyMinRate = 1000;
  limits.bodyGrace = 1s;
  start(limits);
  // 5,000 bytes sent at once are read; a body that stops after its first bytes is cut long
  // before its 60 s.
  EXPECT_EQ(statusOf(answer(host_->port(), request("/form", "text/plain", std::string(5000, 'x')))),
            "HTTP/1.1 200 OK");
  Probe slow(host_->port());
  slow.send("POST /form HTTP/1.1\r\nHost: x\r\nContent-Length: 5000\r\n\r\n" +
            std::string(100, 'x'));
  EXPECT_TRUE(slow.closedWithin(10s));
  // Counted once its coroutine hears of the cut, a moment after the client does.
  const auto body = [&] {
    return host_->server().failures()[static_cast<size_t>(http::Step::Body)];
  };
  for (int i = 0; i < 2000 && body() == 0; ++i) std::this_thread::sleep_for(5ms);
  EXPECT_EQ(body(), 1u);
}

}  // namespace
}  // namespace quillora::test
