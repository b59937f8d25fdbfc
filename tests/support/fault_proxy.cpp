// fault_proxy: a loopback HTTPS proxy for tests that stands in front of a real quillora-server
// and misbehaves on request, so that the real game meets a bad server without the server being
// changed. It forwards the bytes of every request and reply as they are (a multipart upload
// included), one request per connection.
//
//   fault_proxy --upstream https://127.0.0.1:PORT/ --cert CERT --key KEY --fault KINDS
//               [--every N] [--only PATH]... [--faulty] [--max-seconds S]
//
// It prints "listening on https://127.0.0.1:PORT/" once it listens. Faults are off until SIGUSR1
// (or from the start with --faulty) and off again after SIGUSR2; it prints "fault_proxy: faults
// on" (or "off") once a switch holds. While they are on, the first of every N requests to one
// address (method and path) gets a fault; only the game server's own addresses (under /api/v1/)
// do, never the Graph or push stand-ins', and with --only only the paths given (each exactly,
// without a query). KINDS is a comma list; a request gets the first kind that fits it, pictures
// (.jpg, .png) and replies alike:
//
//   notjson   200 with an HTML page, the request not passed on        (replies)
//   html500   500 with an HTML page, the request not passed on        (both)
//   stall     no answer until the client gives up (60 s at most)      (both)
//   drop      passed on, and the connection closed half-way through the server's reply body (both)
//   garbage   200 "image/jpeg" that is no picture, not passed on      (pictures)
//   huge      200 "image/jpeg" of 50 MB with no length given          (pictures)
//
// Loopback only: it listens on 127.0.0.1 and passes on only to 127.0.0.1. It exits by itself
// after --max-seconds (600 by default), so that no proxy outlives its test.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr std::size_t kMaxHead = 64 * 1024;
constexpr std::size_t kMaxBody = 64 * 1024 * 1024;
constexpr int kStallSeconds = 60;
constexpr int kIoSeconds = 60;

std::atomic<bool> faulty{false};

enum class Kind { NotJson, Html500, Stall, Drop, Garbage, Huge };

struct Options {
  int upstreamPort = 0;
  std::string cert, key;
  std::vector<Kind> kinds;
  int every = 1;
  std::vector<std::string> only;  // empty: every game-server path
  int maxSeconds = 600;
};

std::optional<Kind> kindNamed(const std::string& name) {
  static const std::map<std::string, Kind> kinds = {
      {"notjson", Kind::NotJson}, {"html500", Kind::Html500}, {"stall", Kind::Stall},
      {"drop", Kind::Drop},       {"garbage", Kind::Garbage}, {"huge", Kind::Huge}};
  auto it = kinds.find(name);
  if (it == kinds.end()) return std::nullopt;
  return it->second;
}

const char* nameOf(Kind kind) {
  switch (kind) {
    case Kind::NotJson:
      return "notjson";
    case Kind::Html500:
      return "html500";
    case Kind::Stall:
      return "stall";
    case Kind::Drop:
      return "drop";
    case Kind::Garbage:
      return "garbage";
    case Kind::Huge:
      return "huge";
  }
  return "?";
}

bool fits(Kind kind, bool picture) {
  switch (kind) {
    case Kind::NotJson:
      return !picture;
    case Kind::Garbage:
    case Kind::Huge:
      return picture;
    default:
      return true;
  }
}

void logLine(const std::string& line) {
  static std::mutex mutex;
  std::lock_guard lock(mutex);
  std::printf("%s\n", line.c_str());
  std::fflush(stdout);
}

// --- TLS connections, each read and written whole with a time limit.
class Tls {
 public:
  Tls(SSL* ssl, int fd) : ssl_(ssl), fd_(fd) {}
  ~Tls() {
    SSL_free(ssl_);
    ::close(fd_);
  }
  Tls(const Tls&) = delete;
  Tls& operator=(const Tls&) = delete;

  SSL* ssl() { return ssl_; }
  int fd() const { return fd_; }

  bool writeAll(const std::string& data) { return writeAll(data.data(), data.size()); }
  bool writeAll(const char* data, std::size_t size) {
    while (size > 0) {
      int n = SSL_write(ssl_, data, static_cast<int>(std::min<std::size_t>(size, 1 << 20)));
      if (n <= 0) return false;
      data += n;
      size -= static_cast<std::size_t>(n);
    }
    return true;
  }
  // Appends what comes; 0 at the end of the stream, -1 on an error.
  int readSome(std::string& into) {
    char buffer[16384];
    int n = SSL_read(ssl_, buffer, sizeof buffer);
    if (n > 0) into.append(buffer, static_cast<std::size_t>(n));
    return n > 0 ? n : (SSL_get_error(ssl_, n) == SSL_ERROR_ZERO_RETURN ? 0 : -1);
  }

 private:
  SSL* ssl_;
  int fd_;
};

void setTimeouts(int fd, int seconds) {
  timeval tv{seconds, 0};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
}

std::string lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

struct Request {
  std::string method, target, head, body;
};

// One request from the client: its head, and a body of the length it gives (curl sends none
// chunked).
std::optional<Request> readRequest(Tls& client) {
  std::string data;
  std::size_t end;
  while ((end = data.find("\r\n\r\n")) == std::string::npos) {
    if (data.size() > kMaxHead || client.readSome(data) <= 0) return std::nullopt;
  }
  Request request;
  request.head = data.substr(0, end + 4);
  request.body = data.substr(end + 4);
  std::istringstream lines(request.head);
  lines >> request.method >> request.target;
  std::size_t length = 0;
  std::string line;
  while (std::getline(lines, line)) {
    auto colon = line.find(':');
    if (colon == std::string::npos) continue;
    if (lower(line.substr(0, colon)) == "content-length")
      length = std::stoul(line.substr(colon + 1));
    if (lower(line.substr(0, colon)) == "transfer-encoding") return std::nullopt;
  }
  if (length > kMaxBody) return std::nullopt;
  while (request.body.size() < length)
    if (client.readSome(request.body) <= 0) return std::nullopt;
  return request;
}

// The head with "Connection: close" in place of any Connection header: one request per
// connection on both sides.
std::string closingHead(const std::string& head) {
  std::istringstream lines(head);
  std::string line, out;
  while (std::getline(lines, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty()) break;
    auto colon = line.find(':');
    if (colon != std::string::npos && lower(line.substr(0, colon)) == "connection") continue;
    out += line + "\r\n";
  }
  return out + "Connection: close\r\n\r\n";
}

class Upstream {
 public:
  Upstream(int port, const std::string& caFile) : port_(port) {
    ctx_ = SSL_CTX_new(TLS_client_method());
    SSL_CTX_set_verify(ctx_, SSL_VERIFY_PEER, nullptr);
    if (SSL_CTX_load_verify_locations(ctx_, caFile.c_str(), nullptr) != 1)
      throw std::runtime_error("cannot read the upstream certificate " + caFile);
  }
  ~Upstream() { SSL_CTX_free(ctx_); }

  // The server's whole reply to `request`, or none when it could not be had.
  std::optional<std::string> exchange(const Request& request) {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port_));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    setTimeouts(fd, kIoSeconds);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
      ::close(fd);
      return std::nullopt;
    }
    SSL* ssl = SSL_new(ctx_);
    Tls server(ssl, fd);
    X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(ssl), "127.0.0.1");
    SSL_set_fd(ssl, fd);
    if (SSL_connect(ssl) != 1) return std::nullopt;
    if (!server.writeAll(closingHead(request.head)) || !server.writeAll(request.body))
      return std::nullopt;
    std::string reply;
    int n;
    while ((n = server.readSome(reply)) > 0)
      if (reply.size() > kMaxBody) return std::nullopt;
    // A server that closes without a TLS goodbye has still said all it had to say.
    if (reply.empty()) return std::nullopt;
    return reply;
  }

 private:
  int port_;
  SSL_CTX* ctx_ = nullptr;
};

std::string page(int status, const char* reason, const std::string& type, const std::string& body) {
  return "HTTP/1.1 " + std::to_string(status) + " " + reason + "\r\nContent-Type: " + type +
         "\r\nContent-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" +
         body;
}

std::string statusOf(const std::string& reply) {
  auto space = reply.find(' ');
  return space == std::string::npos ? "?" : reply.substr(space + 1, 3);
}

class Proxy {
 public:
  explicit Proxy(Options options)
      : options_(std::move(options)), upstream_(options_.upstreamPort, options_.cert) {
    ctx_ = SSL_CTX_new(TLS_server_method());
    if (SSL_CTX_use_certificate_chain_file(ctx_, options_.cert.c_str()) != 1 ||
        SSL_CTX_use_PrivateKey_file(ctx_, options_.key.c_str(), SSL_FILETYPE_PEM) != 1)
      throw std::runtime_error("cannot read the certificate or its key");
  }

  int listen() {
    listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
    int yes = 1;
    setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(listener_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        ::listen(listener_, 128) != 0)
      throw std::runtime_error("cannot listen on the loopback address");
    socklen_t length = sizeof addr;
    ::getsockname(listener_, reinterpret_cast<sockaddr*>(&addr), &length);
    return ntohs(addr.sin_port);
  }

  void serve() {
    for (;;) {
      int fd = ::accept(listener_, nullptr, nullptr);
      if (fd < 0) {
        if (errno == EINTR) continue;
        return;
      }
      std::thread([this, fd] { handle(fd); }).detach();
    }
  }

 private:
  void handle(int fd) {
    try {
      exchange(fd);
    } catch (const std::exception& e) {
      logLine(std::string("fault_proxy: ") + e.what());
    }
  }

  void exchange(int fd) {
    setTimeouts(fd, kIoSeconds);
    SSL* ssl = SSL_new(ctx_);
    Tls client(ssl, fd);
    SSL_set_fd(ssl, fd);
    if (SSL_accept(ssl) != 1) return;
    auto request = readRequest(client);
    if (!request) return;
    const std::string what = request->method + " " + request->target;
    const auto kind = faultFor(*request);
    if (!kind) {
      auto reply = upstream_.exchange(*request);
      if (!reply) {
        logLine(what + " -> no reply from the server");
        return;
      }
      client.writeAll(*reply);
      logLine(what + " -> " + statusOf(*reply));
      return;
    }
    logLine(what + " -> " + nameOf(*kind));
    inflict(*kind, *request, client);
  }

  // The fault this request gets, if any: the first of every N to one address while faults are on.
  std::optional<Kind> faultFor(const Request& request) {
    const std::string path = request.target.substr(0, request.target.find('?'));
    if (!faulty || path.rfind("/api/v1/", 0) != 0) return std::nullopt;
    if (!options_.only.empty() &&
        std::find(options_.only.begin(), options_.only.end(), path) == options_.only.end())
      return std::nullopt;
    int seen;
    {
      std::lock_guard lock(mutex_);
      seen = ++counts_[request.method + " " + path];
    }
    if ((seen - 1) % options_.every != 0) return std::nullopt;
    const bool picture = path.size() > 4 && (path.compare(path.size() - 4, 4, ".jpg") == 0 ||
                                             path.compare(path.size() - 4, 4, ".png") == 0);
    for (Kind kind : options_.kinds)
      if (fits(kind, picture)) return kind;
    return std::nullopt;
  }

  void inflict(Kind kind, const Request& request, Tls& client) {
    const std::string html = "<html><body><h1>Something went wrong</h1></body></html>";
    switch (kind) {
      case Kind::NotJson:
        client.writeAll(page(200, "OK", "text/html", html));
        return;
      case Kind::Html500:
        client.writeAll(page(500, "Internal Server Error", "text/html", html));
        return;
      case Kind::Garbage:
        client.writeAll(page(200, "OK", "image/jpeg", "GIF89a this is not the picture"));
        return;
      case Kind::Huge: {
        // A JPEG's opening bytes, then 50 MB, with no length given: the client finds out as it
        // reads.
        client.writeAll(
            std::string("HTTP/1.1 200 OK\r\nContent-Type: image/jpeg\r\n"
                        "Connection: close\r\n\r\n\xFF\xD8\xFF\xE0"));
        const std::string block(1 << 20, '\x55');
        for (int megabytes = 0; megabytes < 50; ++megabytes)
          if (!client.writeAll(block)) return;  // the client has had enough
        return;
      }
      case Kind::Stall: {
        // Nothing, until the client hangs up or the stall's bound passes.
        pollfd watch{client.fd(), POLLIN, 0};
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(kStallSeconds);
        while (std::chrono::steady_clock::now() < until) {
          if (::poll(&watch, 1, 200) > 0) {
            char byte;
            if (::recv(client.fd(), &byte, 1, MSG_PEEK) <= 0) return;
          }
        }
        return;
      }
      case Kind::Drop: {
        auto reply = upstream_.exchange(request);
        if (!reply) return;
        // The head and half of the body, then the connection closed without a goodbye (half the
        // head when there is no body). A cut inside the head would not do: a client may take
        // the lines it got for the whole head and an empty body.
        const auto body = reply->find("\r\n\r\n");
        const std::size_t keep = body == std::string::npos || body + 4 == reply->size()
                                     ? reply->size() / 2
                                     : body + 4 + (reply->size() - body - 4) / 2;
        client.writeAll(reply->data(), keep);
        return;
      }
    }
  }

  Options options_;
  Upstream upstream_;
  SSL_CTX* ctx_ = nullptr;
  int listener_ = -1;
  std::mutex mutex_;
  std::map<std::string, int> counts_;
};

int usage(const char* problem) {
  std::fprintf(stderr,
               "fault_proxy: %s\nusage: fault_proxy --upstream https://127.0.0.1:PORT/ --cert F "
               "--key F --fault KINDS [--every N] [--only PATH]... [--faulty] [--max-seconds "
               "S]\n",
               problem);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  bool startFaulty = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--faulty") {
      startFaulty = true;
      continue;
    }
    if (i + 1 >= argc) return usage("an option without its value");
    const std::string value = argv[++i];
    if (arg == "--upstream") {
      const std::string prefix = "https://127.0.0.1:";
      if (value.rfind(prefix, 0) != 0) return usage("the upstream must be https://127.0.0.1:PORT/");
      options.upstreamPort = std::atoi(value.c_str() + prefix.size());
    } else if (arg == "--cert") {
      options.cert = value;
    } else if (arg == "--key") {
      options.key = value;
    } else if (arg == "--every") {
      options.every = std::max(1, std::atoi(value.c_str()));
    } else if (arg == "--only") {
      options.only.push_back(value);
    } else if (arg == "--max-seconds") {
      options.maxSeconds = std::max(1, std::atoi(value.c_str()));
    } else if (arg == "--fault") {
      std::istringstream names(value);
      std::string name;
      while (std::getline(names, name, ',')) {
        auto kind = kindNamed(name);
        if (!kind) return usage(("no fault named " + name).c_str());
        options.kinds.push_back(*kind);
      }
    } else {
      return usage(("unknown option " + arg).c_str());
    }
  }
  if (options.upstreamPort <= 0 || options.cert.empty() || options.key.empty() ||
      options.kinds.empty())
    return usage("--upstream, --cert, --key and --fault are needed");

  signal(SIGPIPE, SIG_IGN);
  // Each switch says so once it holds, so that whoever flipped it knows when it does.
  signal(SIGUSR1, [](int) {
    faulty = true;
    constexpr const char kOn[] = "fault_proxy: faults on\n";
    [[maybe_unused]] auto wrote = ::write(STDOUT_FILENO, kOn, sizeof kOn - 1);
  });
  signal(SIGUSR2, [](int) {
    faulty = false;
    constexpr const char kOff[] = "fault_proxy: faults off\n";
    [[maybe_unused]] auto wrote = ::write(STDOUT_FILENO, kOff, sizeof kOff - 1);
  });
  faulty = startFaulty;
  try {
    Proxy proxy(options);
    const int port = proxy.listen();
    std::printf("listening on https://127.0.0.1:%d/\n", port);
    std::fflush(stdout);
    std::thread([seconds = options.maxSeconds] {
      std::this_thread::sleep_for(std::chrono::seconds(seconds));
      logLine("fault_proxy: time is up");
      std::_Exit(0);
    }).detach();
    proxy.serve();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "fault_proxy: %s\n", e.what());
    return 1;
  }
  return 0;
}
