/*
 * Runs the curl network against real servers on the loopback address, covering what is sent, what
 * comes back and what is left on disk. Most tests use the fixture's server, whose routes echo a
 * request or return fixed content; fetch() and download() start a request and turn the network
 * until its listener has run. DyingServer stands in where a connection has to break under a
 * request. A request that gets no usable reply ends with status -1 and isError set, while an HTTP
 * error such as 404 is a normal reply.
 */
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <list>

#include "files_temp_dir.h"
#include "net_loopback.h"

namespace platform {
namespace {

using testing::runUntil;

std::unique_ptr<httplib::Server> routes() {
  auto server = std::make_unique<httplib::Server>();
  // Replies with method, content type, X-Token and body, joined by "|". A missing type shows as
  // "-", so a POST of "raw" without headers gives "POST|-||raw".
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
  // The client's port tells connections apart: two requests that see the same port came over the
  // same one.
  server->Get("/port", [](const httplib::Request& req, httplib::Response& res) {
    res.set_content(std::to_string(req.remote_port), "text/plain");
  });
  server->Get("/file", [](const httplib::Request&, httplib::Response& res) {
    res.set_content("picture bytes", "image/jpeg");
  });
  // 100,000 bytes, with a length and without one.
  server->Get("/big", [](const httplib::Request&, httplib::Response& res) {
    res.set_content(std::string(100'000, 'x'), "image/jpeg");
  });
  server->Get("/stream", [](const httplib::Request&, httplib::Response& res) {
    res.set_chunked_content_provider("image/jpeg", [](size_t offset, httplib::DataSink& sink) {
      // offset counts the bytes sent so far, so ten chunks of 10,000 go out before the stream is
      // ended.
      if (offset >= 100'000) {
        sink.done();
        return true;
      }
      const std::string chunk(10'000, 'x');
      return sink.write(chunk.data(), chunk.size());
    });
  });
  server->Get("/moved",
              [](const httplib::Request&, httplib::Response& res) { res.set_redirect("/file"); });
  server->Get("/missing", [](const httplib::Request&, httplib::Response& res) {
    res.status = 404;
    res.set_content("not here", "text/plain");
  });
  return server;
}

// A plain HTTP server that answers its first request, keeping the connection alive, and then
// acts as a server that dies under a request: it reads each later one and closes the
// connection without a word. It counts every request it read, by request line.
class DyingServer {
 public:
  DyingServer() {
    listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(listener_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    ::listen(listener_, 16);
    // The address was bound with port 0, which lets the system pick a free port; this reads back
    // which one it was.
    socklen_t len = sizeof addr;
    ::getsockname(listener_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    // Started last, when the port is known and all members exist: the thread uses members that are
    // declared after acceptor_.
    acceptor_ = std::thread([this] { acceptAll(); });
  }
  // The order matters. Shutting the listener down ends accept(), and once the acceptor is joined
  // no more connections can be added. Shutting the open sockets then wakes threads that wait in
  // recv(), so that they can be joined.
  ~DyingServer() {
    ::shutdown(listener_, SHUT_RDWR);
    ::close(listener_);
    acceptor_.join();
    {
      // Held only for this loop: a thread needs the same lock to finish, so joining while holding
      // it would never end.
      std::lock_guard lock(mutex_);
      for (int fd : open_) ::shutdown(fd, SHUT_RDWR);
    }
    for (auto& t : connections_) t.join();  // each takes the lock once more on its way out
  }

  int port() const { return port_; }
  int count(const std::string& requestLine) {
    std::lock_guard lock(mutex_);
    return static_cast<int>(std::count(seen_.begin(), seen_.end(), requestLine));
  }

 private:
  void acceptAll() {
    for (;;) {
      int fd = ::accept(listener_, nullptr, nullptr);
      if (fd < 0) return;
      std::lock_guard lock(mutex_);
      // Listed before its thread starts, so that the removal at the end of serve() finds it.
      open_.push_back(fd);
      connections_.emplace_back([this, fd] { serve(fd); });
    }
  }

  void serve(int fd) {
    std::string buffer;
    char chunk[4096];
    for (;;) {
      // A request's head ends with an empty line; until that has arrived, keep reading.
      auto end = buffer.find("\r\n\r\n");
      if (end == std::string::npos) {
        ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
        if (n <= 0) break;
        buffer.append(chunk, static_cast<size_t>(n));
        continue;
      }
      // Requests here carry no body, or one small enough to have arrived with the head.
      const std::string line = buffer.substr(0, buffer.find("\r\n"));
      buffer.clear();
      bool first = false;
      {
        std::lock_guard lock(mutex_);
        // seen_ is shared by all connections, so only the very first request to the server is
        // answered. One sent again over a new connection is counted and dropped as well.
        first = seen_.empty();
        seen_.push_back(line);
      }
      if (!first) break;
      const std::string reply = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok";
      // MSG_NOSIGNAL turns a write to a closed connection into an error; otherwise the signal
      // could end the whole test program.
      if (::send(fd, reply.data(), reply.size(), MSG_NOSIGNAL) < 0) break;
    }
    ::close(fd);
    std::lock_guard lock(mutex_);
    open_.remove(fd);
  }

  int listener_ = -1;
  int port_ = 0;
  std::thread acceptor_;
  std::mutex mutex_;
  std::list<std::thread> connections_;
  std::list<int> open_;
  std::vector<std::string> seen_;
};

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
    // Stays empty until the listener runs, which tells "no reply yet" from a reply. If the wait
    // fails, the caller gets a default Response.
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

  // The order of these members counts: each is built from those above it or needs them while it
  // runs. The network goes first at the end, then the server, and the folder last.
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
  // Both fetches return the client's port as the server saw it, so equal bodies mean one
  // connection.
  EXPECT_EQ(fetch(url("/port")).body, fetch(url("/port")).body);
}

// curl sends a request again when the kept-alive connection it reused dies before the reply; a
// sign-in once reached the server four times that way. What may change something is sent once.
TEST_F(CurlNet, ARequestThatMayChangeSomethingIsSentOnceWhenItsConnectionDies) {
  for (const char* method : {"POST", "PUT", "DELETE"}) {
    SCOPED_TRACE(method);
    DyingServer dying;
    const std::string base = "http://127.0.0.1:" + std::to_string(dying.port());
    // This has to be the first request, as it is the only one that DyingServer answers.
    ASSERT_EQ(fetch(base + "/warm").status, 200);  // leaves a connection to reuse
    RequestParams params;
    params.body = "a=1";
    Response r = fetch(base + "/once", method, params);
    EXPECT_TRUE(r.isError);
    EXPECT_EQ(r.status, -1);
    // The server counts a request before it drops the connection, so a second attempt would make
    // this 2.
    EXPECT_EQ(dying.count(std::string(method) + " /once HTTP/1.1"), 1);
  }
}

TEST_F(CurlNet, ARefusedHeaderOrMethodNeverLeaves) {
  struct Case {
    std::string method;
    Headers headers;
  };
  // A line break in a value, a name or the method would add lines of its own to the request. /echo
  // answers 200 to what reaches it, so -1 shows that the request was stopped.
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
  // An older file of the same name must be replaced, not kept or appended to.
  ASSERT_TRUE(files.writeAtomic("pic.jpg", Folder::Temporary, "old"));
  for (const char* path : {"/file", "/moved"}) {
    Response r = download(url(path), "pic.jpg");
    EXPECT_EQ(r.status, 200) << path;
    EXPECT_FALSE(r.isError);
    EXPECT_EQ(r.fileName, "pic.jpg");
    // The content goes to the file only; the body stays empty.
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
    // A 404 is a reply, so it is not an error, yet its text must not be saved as the picture. Only
    // the refused connection sets isError.
    EXPECT_EQ(r.isError, c.status == -1);
    EXPECT_TRUE(testing::listFiles(files.dir(Folder::Temporary)).empty()) << c.address;
  }
}

TEST_F(CurlNet, ABodyLongerThanItsBoundFailsTheRequestAndLeavesNoFile) {
  for (const char* path : {"/big", "/stream"}) {
    SCOPED_TRACE(path);
    RequestParams params;
    // One byte less than both routes send. /big announces its length beforehand, while /stream
    // shows its size only as it arrives, and both must fail alike.
    params.maxBytes = 99'999;
    Response r = fetch(url(path), "GET", params);
    EXPECT_TRUE(r.isError);
    EXPECT_EQ(r.status, -1);
    EXPECT_EQ(r.body, "");
    EXPECT_EQ(r.errorMessage, "the reply is too large");

    params.fileName = "pic.jpg";
    r = run(&Network::download, url(path), "GET", params);
    EXPECT_TRUE(r.isError);
    EXPECT_EQ(r.fileName, "");
    EXPECT_TRUE(testing::listFiles(files.dir(Folder::Temporary)).empty());

    params.maxBytes = 100'000;  // exactly the bound is taken
    r = run(&Network::download, url(path), "GET", params);
    EXPECT_FALSE(r.isError);
    EXPECT_EQ(files.read("pic.jpg", Folder::Temporary)->size(), 100'000u);
    // The next path expects an empty folder after its failed download, so this file has to go.
    files.remove("pic.jpg", Folder::Temporary);
  }
}

TEST_F(CurlNet, AnUnsafeDownloadNameFailsWithoutWriting) {
  Response r = download(url("/file"), "../escaped.jpg");
  EXPECT_TRUE(r.isError);
  EXPECT_EQ(r.status, -1);
  // This is where the name would have led: one level above the temporary folder.
  EXPECT_FALSE(std::filesystem::exists(files.dir(Folder::Temporary) / ".." / "escaped.jpg"));
}

TEST_F(CurlNet, CancelledRequestsNeverCallBackAndLeaveNoFile) {
  bool called = false;
  RequestParams params;
  params.fileName = "late.jpg";
  RequestId get = net->request(url("/slow"), "GET", [&](const Response&) { called = true; }, {});
  RequestId file = net->download(
      url("/slow"), "GET", [&](const Response&) { called = true; }, params);
  // Lets both requests get under way, so that the cancelling meets them in progress.
  net->wait(50);
  net->cancel(get);
  net->cancel(file);
  net->cancel(12345);  // unknown ids are ignored
  EXPECT_EQ(net->pending(), 0u);
  // Lets the held /slow replies go, so a late one could arrive if cancelling had not worked.
  server.release();
  // A later request finishing shows the loop ran past where the cancelled ones would have ended.
  EXPECT_EQ(fetch(url("/file")).status, 200);
  EXPECT_FALSE(called);
  EXPECT_TRUE(testing::listFiles(files.dir(Folder::Temporary)).empty());
}

TEST_F(CurlNet, ATimeOutGivesStatusMinusOne) {
  RequestParams params;
  // The limit takes fractions of a second, which keeps this test short.
  params.timeoutSeconds = 0.2;
  Response r = fetch(url("/slow"), "GET", params);
  EXPECT_EQ(r.status, -1);
  EXPECT_TRUE(r.isError);
  EXPECT_FALSE(r.errorMessage.empty());
}

TEST_F(CurlNet, WaitReturnsEarlyOnWakeupOrAReadyDescriptor) {
  int pipeFds[2];
  ASSERT_EQ(::pipe(pipeFds), 0);
  // The byte already waiting makes the pipe readable, so the first wait() has a reason to return
  // at once.
  ASSERT_EQ(::write(pipeFds[1], "x", 1), 1);
  auto start = std::chrono::steady_clock::now();
  net->wait(60000, {pipeFds[0]});
  // wakeup() is called from another thread, after a pause that gives the second wait() time to
  // begin.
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
