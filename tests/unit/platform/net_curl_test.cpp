#include <unistd.h>

#include <gtest/gtest.h>

#include "files_temp_dir.h"
#include "net_loopback.h"

namespace platform {
namespace {

using testing::runUntil;

std::unique_ptr<httplib::Server> routes() {
  auto server = std::make_unique<httplib::Server>();
  auto echo = [](const httplib::Request& req, httplib::Response& res) {
    std::string type = req.has_header("Content-Type") ? req.get_header_value("Content-Type") : "-";
    res.set_header("X-Method", req.method);
    res.set_content(
        req.method + "|" + type + "|" + req.get_header_value("X-Token") + "|" + req.body,
        "text/plain");
  };
  server->Get("/echo", echo);
  server->Post("/echo", echo);
  server->Put("/echo", echo);
  server->Delete("/echo", echo);
  server->Get("/port", [](const httplib::Request& req, httplib::Response& res) {
    res.set_content(std::to_string(req.remote_port), "text/plain");
  });
  server->Get("/file", [](const httplib::Request&, httplib::Response& res) {
    res.set_content("picture bytes", "image/jpeg");
  });
  server->Get("/moved",
              [](const httplib::Request&, httplib::Response& res) { res.set_redirect("/file"); });
  server->Get("/missing", [](const httplib::Request&, httplib::Response& res) {
    res.status = 404;
    res.set_content("not here", "text/plain");
  });
  return server;
}

class CurlNet : public ::testing::Test {
 protected:
  std::string url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(server.port()) + path;
  }
  // Runs one request to its end and returns what its listener got.
  Response run(RequestId (Network::*start)(const std::string&, const std::string&, Listener,
                                           const RequestParams&),
               const std::string& address, const std::string& method,
               const RequestParams& params = {}) {
    std::optional<Response> got;
    ((*net).*start)(
        address, method, [&](const Response& r) { got = r; }, params);
    EXPECT_TRUE(runUntil(*net, [&] { return got.has_value(); }));
    return got.value_or(Response{});
  }
  Response fetch(const std::string& address, const std::string& method = "GET",
                 const RequestParams& params = {}) {
    return run(&Network::request, address, method, params);
  }
  Response download(const std::string& address, const std::string& name) {
    RequestParams params;
    params.fileName = name;
    return run(&Network::download, address, "GET", params);
  }

  testing::TempDir dir;
  Files files = dir.files();
  testing::Loopback server{routes()};
  std::unique_ptr<Network> net = makeCurlNetwork({}, files);
};

TEST_F(CurlNet, SendsMethodHeadersAndBodyExactly) {
  struct Case {
    std::string method;
    std::optional<std::string> body;
    Headers headers;
    std::string expected;
  };
  std::vector<Case> cases = {
      {"GET", std::nullopt, {{"X-Token", "t1"}}, "GET|-|t1|"},
      {"POST",
       "a=1&b=%20",
       {{"Content-Type", "application/x-www-form-urlencoded"}},
       "POST|application/x-www-form-urlencoded||a=1&b=%20"},
      {"PUT",
       R"({"token":"x"})",
       {{"Content-Type", "application/json"}},
       R"(PUT|application/json||{"token":"x"})"},
      {"DELETE", std::nullopt, {}, "DELETE|-||"},
      // No type is made up for a body that came without one, nor for an empty POST.
      {"POST", "raw", {}, "POST|-||raw"},
      {"POST", std::nullopt, {}, "POST|-||"},
  };
  for (const Case& c : cases) {
    RequestParams params;
    params.body = c.body;
    params.headers = c.headers;
    Response r = fetch(url("/echo"), c.method, params);
    EXPECT_EQ(r.status, 200) << c.method;
    EXPECT_FALSE(r.isError);
    EXPECT_EQ(r.body, c.expected);
    EXPECT_EQ(r.headers["x-method"], c.method);
    EXPECT_EQ(r.url, url("/echo"));
  }
}

TEST_F(CurlNet, ReusesItsConnection) {
  EXPECT_EQ(fetch(url("/port")).body, fetch(url("/port")).body);
}

TEST_F(CurlNet, ARefusedHeaderOrMethodNeverLeaves) {
  struct Case {
    std::string method;
    Headers headers;
  };
  for (const Case& c :
       {Case{"GET", {{"X-Token", "a\r\nX-Evil: 1"}}}, Case{"GET", {{"X-Evil: 1\r\nX-Token", "a"}}},
        Case{"GET / HTTP/1.0\r\nX-Evil: 1\r\n", {}}}) {
    RequestParams params;
    params.headers = c.headers;
    Response r = fetch(url("/echo"), c.method, params);
    EXPECT_EQ(r.status, -1);
    EXPECT_TRUE(r.isError);
  }
}

TEST_F(CurlNet, DownloadWritesTheWholeFile) {
  ASSERT_TRUE(files.writeAtomic("pic.jpg", Folder::Temporary, "old"));
  for (const char* path : {"/file", "/moved"}) {
    Response r = download(url(path), "pic.jpg");
    EXPECT_EQ(r.status, 200) << path;
    EXPECT_FALSE(r.isError);
    EXPECT_EQ(r.fileName, "pic.jpg");
    EXPECT_EQ(r.body, "");
    EXPECT_EQ(files.read("pic.jpg", Folder::Temporary), "picture bytes");
    EXPECT_EQ(testing::listFiles(files.dir(Folder::Temporary)),
              std::vector<std::string>{"pic.jpg"});
  }
}

TEST_F(CurlNet, AFailedDownloadLeavesNoFile) {
  int refused = testing::closedPort();
  struct Case {
    std::string address;
    int status;
  };
  for (const Case& c : {Case{url("/missing"), 404},
                        Case{"http://127.0.0.1:" + std::to_string(refused) + "/file", -1}}) {
    Response r = download(c.address, "pic.jpg");
    EXPECT_EQ(r.status, c.status) << c.address;
    EXPECT_EQ(r.fileName, "");
    EXPECT_EQ(r.isError, c.status == -1);
    EXPECT_TRUE(testing::listFiles(files.dir(Folder::Temporary)).empty()) << c.address;
  }
}

TEST_F(CurlNet, AnUnsafeDownloadNameFailsWithoutWriting) {
  Response r = download(url("/file"), "../escaped.jpg");
  EXPECT_TRUE(r.isError);
  EXPECT_EQ(r.status, -1);
  EXPECT_FALSE(std::filesystem::exists(files.dir(Folder::Temporary) / ".." / "escaped.jpg"));
}

TEST_F(CurlNet, CancelledRequestsNeverCallBackAndLeaveNoFile) {
  bool called = false;
  RequestParams params;
  params.fileName = "late.jpg";
  RequestId get = net->request(url("/slow"), "GET", [&](const Response&) { called = true; }, {});
  RequestId file = net->download(
      url("/slow"), "GET", [&](const Response&) { called = true; }, params);
  net->wait(50);
  net->cancel(get);
  net->cancel(file);
  net->cancel(12345);  // unknown ids are ignored
  EXPECT_EQ(net->pending(), 0u);
  server.release();
  // A later request finishing shows the loop ran past where the cancelled ones would have ended.
  EXPECT_EQ(fetch(url("/file")).status, 200);
  EXPECT_FALSE(called);
  EXPECT_TRUE(testing::listFiles(files.dir(Folder::Temporary)).empty());
}

TEST_F(CurlNet, ATimeOutGivesStatusMinusOne) {
  RequestParams params;
  params.timeoutSeconds = 0.2;
  Response r = fetch(url("/slow"), "GET", params);
  EXPECT_EQ(r.status, -1);
  EXPECT_TRUE(r.isError);
  EXPECT_FALSE(r.errorMessage.empty());
}

TEST_F(CurlNet, WaitReturnsEarlyOnWakeupOrAReadyDescriptor) {
  int pipeFds[2];
  ASSERT_EQ(::pipe(pipeFds), 0);
  ASSERT_EQ(::write(pipeFds[1], "x", 1), 1);
  auto start = std::chrono::steady_clock::now();
  net->wait(60000, {pipeFds[0]});
  std::thread waker([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    net->wakeup();
  });
  net->wait(60000);
  waker.join();
  // Either wait() sleeping its full minute would fail this by a wide margin.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
  ::close(pipeFds[0]);
  ::close(pipeFds[1]);
}

}  // namespace
}  // namespace platform
