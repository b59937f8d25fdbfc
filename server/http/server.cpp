#include "server.h"

#include <openssl/ssl.h>
#include <poll.h>
#include <strings.h>
#include <sys/resource.h>
#include <unistd.h>

// Before Asio: its awaitable.hpp uses std::exchange without including it.
#include <utility>

#include <atomic>
#include <boost/asio.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <limits>
#include <list>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <vector>

#include "tls_stream.h"

namespace quillora::http {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace bhttp = boost::beast::http;
using tcp = asio::ip::tcp;
using Stream = TlsStream;
using Clock = std::chrono::steady_clock;
using boost::system::error_code;

namespace {
// Mozilla's "intermediate" configuration: TLS 1.2 with forward secrecy and AEAD only, and
// TLS 1.3's own suites.
constexpr const char* kTls12Ciphers =
    "ECDHE-ECDSA-AES128-GCM-SHA256:ECDHE-RSA-AES128-GCM-SHA256:ECDHE-ECDSA-AES256-GCM-SHA384:"
    "ECDHE-RSA-AES256-GCM-SHA384:ECDHE-ECDSA-CHACHA20-POLY1305:ECDHE-RSA-CHACHA20-POLY1305:"
    "DHE-RSA-AES128-GCM-SHA256:DHE-RSA-AES256-GCM-SHA384:DHE-RSA-CHACHA20-POLY1305";
constexpr const char* kTls13Suites =
    "TLS_AES_128_GCM_SHA256:TLS_AES_256_GCM_SHA384:TLS_CHACHA20_POLY1305_SHA256";
// Refusals under way at once; beyond them a connection over the cap is simply closed.
constexpr size_t kMaxRefusing = 64;
// How far the upload lane's threads stand back for the others (a nice value, 0 to 19).
constexpr int kUploadNice = 10;
// A handler that never answers must not hold its connection forever.
constexpr auto kHandlerLimit = std::chrono::minutes(10);
// Files the process needs besides its connections: the listening socket, the databases and
// their journals, pictures being read or written, the log, the refusals under way.
constexpr size_t kOtherFiles = 256;

// Throws if the ciphers are refused or the certificate or key cannot be loaded, so a server with
// bad files fails in its constructor, before it listens.
asio::ssl::context makeTls(const std::filesystem::path& cert, const std::filesystem::path& key) {
  asio::ssl::context tls(asio::ssl::context::tls_server);
  tls.set_options(asio::ssl::context::default_workarounds | asio::ssl::context::no_sslv2 |
                  asio::ssl::context::no_sslv3 | asio::ssl::context::no_tlsv1 |
                  asio::ssl::context::no_tlsv1_1 | asio::ssl::context::no_compression |
                  asio::ssl::context::single_dh_use);
  SSL_CTX* native = tls.native_handle();
  SSL_CTX_set_min_proto_version(native, TLS1_2_VERSION);
  // OpenSSL keeps the TLS 1.3 suites apart from the older cipher list, so both calls are needed.
  if (SSL_CTX_set_cipher_list(native, kTls12Ciphers) != 1 ||
      SSL_CTX_set_ciphersuites(native, kTls13Suites) != 1) {
    throw std::runtime_error("cannot set the TLS ciphers");
  }
  SSL_CTX_set_dh_auto(native, 1);
  // An idle connection gives its read and write buffers back.
  SSL_CTX_set_mode(native, SSL_MODE_RELEASE_BUFFERS);
  tls.use_certificate_chain_file(cert.string());
  tls.use_private_key_file(key.string(), asio::ssl::context::pem);
  return tls;
}

// The decoded path of a request's target, as the routes match it.
std::string pathOf(std::string_view target) {
  return percentDecode(target.substr(0, target.find('?')), false);
}

Request toRequest(bhttp::request<bhttp::string_body>&& message, std::string remote) {
  Request req;
  req.method = std::string(message.method_string());
  const std::string_view target(message.target().data(), message.target().size());
  const auto query = target.find('?');
  req.path = pathOf(target);
  if (query != std::string_view::npos) req.params = parseQuery(target.substr(query + 1));
  for (const auto& field : message) {
    req.headers.emplace(std::string(field.name_string()), std::string(field.value()));
  }
  req.body = std::move(message.body());
  req.remoteAddress = std::move(remote);
  return req;
}

// What a handler's reply waits on: set on the connection's strand, which wakes the coroutine.
struct Pending {
  // Empty until the first reply arrives; later replies are ignored.
  std::optional<Response> response;
  asio::steady_timer* signal = nullptr;  // lives in the coroutine, which outlives the wait
};

// The client hung up: with or without TLS's goodbye.
bool closedByClient(const error_code& ec) {
  return ec == asio::error::eof || ec == asio::ssl::error::stream_truncated;
}

bool malformed(const error_code& ec) {
  return ec == bhttp::error::header_limit || ec == bhttp::error::bad_target ||
         ec == bhttp::error::bad_method || ec == bhttp::error::bad_field ||
         ec == bhttp::error::bad_value || ec == bhttp::error::bad_version;
}

// Why a step failed, in a log line's words.
std::string reasonOf(const error_code& ec) {
  if (ec == beast::error::timeout) return "its deadline passed";
  if (closedByClient(ec)) return "the client closed it";
  if (ec == asio::error::connection_reset) return "the client reset it";
  return ec.message();
}

// A kept-alive connection waiting for its next request, as the cap sees it: it may be closed to
// make room for a new client. `stream` is set only while the connection waits, and is read and
// cleared on the connection's strand alone, so a close posted there never outlives it.
struct Waiting {
  Stream* stream = nullptr;
};

// What a request holds from its header to its reply: its body's share of the server's body
// budget, and an upload's place on the upload lane. Given back when the request is answered or
// its connection ends.
struct Holds {
  std::atomic<size_t>* budget = nullptr;
  size_t bytes = 0;
  std::atomic<size_t>* uploads = nullptr;
  Holds() = default;
  Holds(const Holds&) = delete;
  Holds& operator=(const Holds&) = delete;
  ~Holds() { release(); }
  void release() {
    if (budget) budget->fetch_sub(bytes);
    if (uploads) uploads->fetch_sub(1);
    budget = nullptr;
    uploads = nullptr;
    bytes = 0;
  }
};

// One connection's state from step to step.
struct Connection {
  Connection(tcp::socket socket, asio::ssl::context& tls, const std::string& address)
      : stream(std::move(socket), tls), address(address) {}
  beast::tcp_stream& lowest() { return beast::get_lowest_layer(stream); }

  Stream stream;
  const std::string& address;
  std::shared_ptr<Waiting> waiting = std::make_shared<Waiting>();
  beast::flat_buffer buffer;
  std::optional<bhttp::request_parser<bhttp::string_body>> parser;  // the request being read
  unsigned version = 11;
  Clock::time_point started;  // when the request's header was in
  BodyRule rule;              // the request's route's, read with its header
  Holds holds;
  bool kept = false;  // a request was answered on it and it was kept alive
  bool left = false;  // the client closed its side while a request ran
};
}  // namespace

const char* stepName(Step step) {
  static constexpr const char* kNames[kSteps] = {"handshake", "header", "body",
                                                 "handle",    "write",  "keep-alive"};
  return kNames[static_cast<size_t>(step)];
}

struct Server::Impl {
  // Declared before the I/O context: coroutines destroyed with it still use these.
  const Router& router;
  Limits limits;
  asio::ssl::context tls;
  Refusal refusal;
  Logger logger;
  Notice notice;
  mutable std::mutex mutex;
  // `closing`: connections closed to make room that have not gone yet; they still hold a file,
  // but no longer count against the cap.
  size_t open = 0, refusing = 0, closing = 0;
  std::unordered_map<std::string, size_t> perAddress;
  struct Slot;
  // Kept-alive connections waiting for their next request, the longest waiting first.
  struct Idle {
    Slot* slot;
    std::shared_ptr<Waiting> waiting;
    asio::any_io_executor strand;
  };
  std::list<Idle> idle;
  std::atomic<size_t> inFlight{0};
  std::atomic<size_t> bodyBytesHeld{0};  // the body budget's shares taken
  std::atomic<size_t> uploadsHeld{0};    // uploads on the upload lane, running or waiting
  std::atomic<bool> stopping{false};
  bool stopped = false;

  asio::io_context ioc;
  tcp::acceptor acceptor{ioc};

  // Failures of one step: counted at once, told in the log at most once a second, the rest of a
  // burst in one line when its second is over.
  struct Failures {
    explicit Failures(asio::io_context& ioc) : due(ioc) {}
    std::atomic<std::uint64_t> total{0};
    std::mutex mutex;  // guards the rest
    Clock::time_point lastLine{};
    std::uint64_t untold = 0;
    std::string lastReason;
    asio::steady_timer due;  // set while the untold ones wait for their line
    bool lineDue = false;
  };
  std::array<Failures, kSteps> failures{Failures(ioc), Failures(ioc), Failures(ioc),
                                        Failures(ioc), Failures(ioc), Failures(ioc)};
  asio::thread_pool workers;
  asio::thread_pool uploads;  // the upload lane
  std::vector<std::thread> threads;

  Impl(const Router& router, const std::filesystem::path& cert, const std::filesystem::path& key,
       Limits limits)
      : router(router),
        limits(limits),
        tls(makeTls(cert, key)),
        ioc(static_cast<int>(limits.ioThreads)),
        workers(limits.workerThreads),
        uploads(std::max<size_t>(1, limits.uploadThreads)) {}

  // A place for one more connection from `address`, given back when the slot ends.
  struct Slot {
    Impl* owner = nullptr;
    std::string address;
    bool refusal = false;
    bool closed = false;  // closed to make room for a new client
    std::optional<std::list<Idle>::iterator> idleAt;
    ~Slot() {
      std::lock_guard lock(owner->mutex);
      if (refusal) {
        --owner->refusing;
        return;
      }
      if (idleAt) owner->idle.erase(*idleAt);
      if (closed) --owner->closing;
      --owner->open;
      if (--owner->perAddress[address] == 0) owner->perAddress.erase(address);
    }
  };

  // At the cap a new client is served rather than turned away while kept-alive connections sit
  // idle: the one idle longest is closed to make room, as its client can open another when it
  // needs one. Called with the mutex held.
  bool makeRoom() {
    if (idle.empty()) return false;
    Idle oldest = std::move(idle.front());
    idle.pop_front();
    oldest.slot->idleAt.reset();
    oldest.slot->closed = true;
    ++closing;
    asio::post(oldest.strand, [waiting = std::move(oldest.waiting)] {
      error_code ec;
      if (waiting->stream) beast::get_lowest_layer(*waiting->stream).socket().cancel(ec);
    });
    return true;
  }

  std::unique_ptr<Slot> admit(const std::string& address) {
    std::lock_guard lock(mutex);
    auto& mine = perAddress[address];
    if (mine < limits.maxPerAddress && (open - closing < limits.maxConnections || makeRoom())) {
      ++open;
      ++mine;
      return std::unique_ptr<Slot>(new Slot{this, address, false, false, {}});
    }
    if (mine == 0) perAddress.erase(address);
    if (refusing >= kMaxRefusing) return nullptr;
    ++refusing;
    return std::unique_ptr<Slot>(new Slot{this, address, true, false, {}});
  }

  void refuse(const std::string& path, Response& res, int status, const std::string& message) {
    res.status = status;
    // The hook shapes the reply to suit the path; without one the message goes out as plain text.
    if (refusal) {
      refusal(path, res, message);
    } else {
      res.setContent(message + "\n", "text/plain; charset=utf-8");
    }
  }

  asio::awaitable<void> acceptLoop() {
    for (;;) {
      error_code ec;
      // Each socket gets its own strand, so the steps of one connection never run at the same
      // time, even with several I/O threads.
      tcp::socket socket = co_await acceptor.async_accept(
          asio::make_strand(ioc), asio::redirect_error(asio::use_awaitable, ec));
      if (ec) {
        if (stopping || !acceptor.is_open()) co_return;
        // Out of file descriptors, most likely: wait a moment rather than spin.
        asio::steady_timer pause(ioc, std::chrono::milliseconds(50));
        co_await pause.async_wait(asio::redirect_error(asio::use_awaitable, ec));
        continue;
      }
      socket.set_option(tcp::no_delay(true), ec);
      const auto remote = socket.remote_endpoint(ec);
      // The peer has already gone, so there is no address to count it under.
      if (ec) continue;
      auto slot = admit(remote.address().to_string());
      if (!slot) continue;  // the socket closes as it goes out of scope
      // Taken before the socket is moved from: the order in which co_spawn's arguments are
      // evaluated is not fixed.
      auto executor = socket.get_executor();
      if (slot->refusal) {
        asio::co_spawn(executor, turnAway(std::move(socket), std::move(slot)), asio::detached);
      } else {
        asio::co_spawn(executor, serve(std::move(socket), std::move(slot)), asio::detached);
      }
    }
  }

  // A connection, a step at a time: each step says whether the connection goes on, and counts
  // its own failures.
  asio::awaitable<void> serve(tcp::socket socket, std::unique_ptr<Slot> slot) {
    Connection c(std::move(socket), tls, slot->address);
    bool going = co_await handshake(c);
    while (going) {
      // One co_await a statement: GCC 12 can run the right side of a && whose left side is a
      // co_await that came out false.
      if (!co_await awaitRequest(c, *slot)) break;
      if (!co_await readHeader(c)) break;
      if (!co_await readBody(c)) break;
      going = co_await answer(c);
    }
    error_code ec;
    c.lowest().expires_after(std::chrono::seconds(1));
    co_await c.stream.async_shutdown(asio::redirect_error(asio::use_awaitable, ec));
  }

  asio::awaitable<bool> handshake(Connection& c) {
    error_code ec;
    c.lowest().expires_after(limits.handshake);
    co_await c.stream.async_handshake(asio::ssl::stream_base::server,
                                      asio::redirect_error(asio::use_awaitable, ec));
    if (ec) failed(Step::Handshake, reasonOf(ec));
    co_return !ec;
  }

  // The first byte of the next request, unless it came with the last one (pipelined). A kept-alive
  // connection waits within the idle deadline and ends the ordinary way when its client closes it
  // or the deadline passes; a reset counts. A new one waits within the header's deadline, as part
  // of the header, and its client may close or reset it unused (a TLS 1.3 client that leaves
  // without reading its session tickets resets it). A kept-alive one waits where the cap can close
  // it to make room, which ends it the ordinary way (or after the request already on its way).
  asio::awaitable<bool> awaitRequest(Connection& c, Slot& slot) {
    if (c.buffer.size() > 0) co_return true;
    if (c.kept && !waitIdle(c, slot)) co_return false;
    error_code ec;
    c.lowest().expires_after(c.kept ? limits.idle : limits.header);
    const size_t n = co_await c.stream.async_read_some(
        c.buffer.prepare(4096), asio::redirect_error(asio::use_awaitable, ec));
    const bool madeRoom = c.kept && doneIdle(c, slot);
    if (!ec) {
      c.buffer.commit(n);
      co_return true;
    }
    const bool ordinary =
        closedByClient(ec) || madeRoom ||
        (c.kept ? ec == beast::error::timeout : ec == asio::error::connection_reset);
    if (!ordinary) failed(c.kept ? Step::KeepAlive : Step::Header, reasonOf(ec));
    co_return false;
  }

  // Lists the connection among the idle ones, unless it was closed to make room already.
  bool waitIdle(Connection& c, Slot& slot) {
    std::lock_guard lock(mutex);
    if (slot.closed) return false;
    c.waiting->stream = &c.stream;
    slot.idleAt = idle.insert(idle.end(), {&slot, c.waiting, c.stream.get_executor()});
    return true;
  }
  // True when it was closed to make room meanwhile.
  bool doneIdle(Connection& c, Slot& slot) {
    std::lock_guard lock(mutex);
    c.waiting->stream = nullptr;
    if (slot.idleAt) idle.erase(*slot.idleAt);
    slot.idleAt.reset();
    return slot.closed;
  }

  // The header, within its deadline. A malformed one is answered before the connection closes.
  asio::awaitable<bool> readHeader(Connection& c) {
    auto& parser = c.parser.emplace();
    parser.header_limit(static_cast<std::uint32_t>(limits.headerBytes));
    parser.body_limit(std::numeric_limits<std::uint64_t>::max());  // checked by the body, by name
    error_code ec;
    c.lowest().expires_after(limits.header);
    co_await bhttp::async_read_header(c.stream, c.buffer, parser,
                                      asio::redirect_error(asio::use_awaitable, ec));
    if (!ec) {
      c.started = Clock::now();
      c.version = parser.get().version();
      co_return true;
    }
    failed(Step::Header, malformed(ec) ? "malformed: " + ec.message() : reasonOf(ec));
    if (malformed(ec)) {
      Response res;
      refuse("", res, ec == bhttp::error::header_limit ? 431 : 400, "malformed request");
      co_await writeReply(c.stream, res, 11, false, ec);
    }
    co_return false;
  }

  // The body: within its route's limit (over it, refused by name); an upload with its place on
  // the upload lane; with its share of the body budget taken before a byte of it is read; at
  // the minimum rate and within its deadline; and within its bounds before any route sees it.
  asio::awaitable<bool> readBody(Connection& c) {
    auto& parser = *c.parser;
    const auto& message = parser.get();
    const std::string target(message.target());
    c.rule = router.bodyRule(std::string(message.method_string()), pathOf(target));
    const bool expectsContinue = beast::iequals(message[bhttp::field::expect], "100-continue");
    const auto length = parser.content_length();
    const std::string overTheLimit =
        "request body over the limit of " + std::to_string(c.rule.bytes) + " bytes";
    if (length && *length > c.rule.bytes) {
      failed(Step::Body, "over the limit");
      co_await refuseBody(c, target, 413, overTheLimit, *length, expectsContinue);
      co_return false;
    }
    if (c.rule.upload && !takeUploadPlace(c)) {
      failed(Step::Body, "the upload lane is full");
      co_await refuseBody(c, target, 503, "too many uploads at once", length.value_or(0),
                          expectsContinue);
      co_return false;
    }
    // A body sent in chunks takes its route's limit: its length is known only at its end.
    const size_t share = parser.is_done() ? 0 : length.value_or(c.rule.bytes);
    if (share > 0 && !co_await takeBudget(c, share)) {
      failed(Step::Body, "the body budget is spent");
      co_await refuseBody(c, target, 503, "the server is busy", length.value_or(0),
                          expectsContinue);
      co_return false;
    }
    parser.body_limit(c.rule.bytes);
    error_code ec;
    if (expectsContinue && !parser.is_done()) {
      bhttp::response<bhttp::empty_body> go{bhttp::status::continue_, c.version};
      c.lowest().expires_after(limits.write);
      co_await bhttp::async_write(c.stream, go, asio::redirect_error(asio::use_awaitable, ec));
      if (ec) {
        failed(Step::Body, reasonOf(ec));
        co_return false;
      }
    }
    // A body trickled in to hold its share, or its connection, is cut long before its deadline.
    const auto begun = Clock::now(), deadline = begun + limits.body;
    uint64_t received = 0;
    while (!parser.is_done() && !ec) {
      c.lowest().expires_at(bodyDue(begun, received));
      received += co_await bhttp::async_read_some(c.stream, c.buffer, parser,
                                                  asio::redirect_error(asio::use_awaitable, ec));
    }
    if (ec == bhttp::error::body_limit) {
      failed(Step::Body, "over the limit");
      co_await refuseBody(c, target, 413, overTheLimit, 0, true);
      co_return false;
    }
    if (ec == beast::error::timeout && Clock::now() < deadline) {
      failed(Step::Body, "slower than " + std::to_string(limits.bodyMinRate) + " bytes a second");
      co_return false;
    }
    if (ec) {
      failed(Step::Body, reasonOf(ec));
      co_return false;
    }
    const auto type = message[bhttp::field::content_type];
    const auto problem = boundsProblem(std::string_view(type.data(), type.size()), message.body(),
                                       limits.bodyBounds);
    if (!problem.empty()) {
      failed(Step::Body, "beyond its bounds: " + problem);
      Response res;
      refuse(target, res, 400, "request body of " + problem);
      co_await writeReply(c.stream, res, c.version, false, ec);
      co_return false;
    }
    co_return true;
  }

  // When more of a body begun at `begun` must have come, `received` bytes of it being in: by
  // the grace and a second for each `bodyMinRate` bytes, and within the body's deadline.
  Clock::time_point bodyDue(Clock::time_point begun, uint64_t received) const {
    const auto deadline = begun + limits.body;
    if (limits.bodyMinRate == 0) return deadline;
    return std::min(deadline, begun + limits.bodyGrace +
                                  std::chrono::milliseconds(received * 1000 / limits.bodyMinRate));
  }

  // An upload's place on the upload lane: as many as run at once and may wait, and no more.
  bool takeUploadPlace(Connection& c) {
    const size_t most = limits.uploadThreads + limits.uploadQueue;
    size_t held = uploadsHeld.load();
    do {
      if (held >= most) return false;
    } while (!uploadsHeld.compare_exchange_weak(held, held + 1));
    c.holds.uploads = &uploadsHeld;
    return true;
  }

  // The body's share of the budget. A form may take all of it and is refused at once when it is
  // spent; an upload leaves the last quarter to the forms, so that a burst of pictures never
  // keeps a move or a sign-in out, and waits for its share a while before it is refused.
  asio::awaitable<bool> takeBudget(Connection& c, size_t bytes) {
    const size_t cap = c.rule.upload ? limits.bodyBudgetBytes - limits.bodyBudgetBytes / 4
                                     : limits.bodyBudgetBytes;
    const auto until = Clock::now() + limits.bodyBudgetWait;
    asio::steady_timer pause(co_await asio::this_coro::executor);
    for (;;) {
      size_t held = bodyBytesHeld.load();
      while (held + bytes <= cap && !bodyBytesHeld.compare_exchange_weak(held, held + bytes)) {
      }
      if (held + bytes <= cap) break;
      if (!c.rule.upload || Clock::now() >= until || stopping) co_return false;
      // Shares come back from any thread as requests end: a look every few milliseconds costs
      // nothing beside the upload that waits.
      pause.expires_after(std::chrono::milliseconds(20));
      error_code ec;
      co_await pause.async_wait(asio::redirect_error(asio::use_awaitable, ec));
    }
    c.holds.budget = &bodyBytesHeld;
    c.holds.bytes = bytes;
    co_return true;
  }

  // The request read: handled, its reply written and logged. True when the connection is kept
  // for another.
  asio::awaitable<bool> answer(Connection& c) {
    const bool keepAlive = c.parser->get().keep_alive();
    auto req = std::make_shared<Request>(toRequest(c.parser->release(), c.address));
    ++inFlight;
    Response res = co_await handle(c, req);
    const int status = res.status;
    const bool again = keepAlive && !stopping && !beast::iequals(res.header("Connection"), "close");
    const bool written = co_await write(c, res, again);
    --inFlight;
    c.holds.release();
    if (logger) {
      logger(*req, status,
             std::chrono::duration<double, std::milli>(Clock::now() - c.started).count());
    }
    if (!written || !again) co_return false;
    c.kept = true;
    // An idle connection keeps no parser and no read buffer: thousands of them wait at once.
    c.parser.reset();
    c.buffer.shrink_to_fit();
    co_return true;
  }

  // Runs the route on a worker and waits, holding no thread, for its reply. A client that closed
  // its side meanwhile (it gave up waiting, most likely) is counted here, once: otherwise its
  // going would show nowhere, as the reply's bytes still fit the socket's buffer.
  asio::awaitable<Response> handle(Connection& c, std::shared_ptr<Request> req) {
    auto executor = co_await asio::this_coro::executor;
    asio::steady_timer signal(executor);
    signal.expires_after(kHandlerLimit);
    auto pending = std::make_shared<Pending>();
    pending->signal = &signal;
    Done done = [pending, executor](Response res) {
      asio::post(executor, [pending, res = std::move(res)]() mutable {
        if (pending->response || !pending->signal) return;
        pending->response = std::move(res);
        pending->signal->cancel();
      });
    };
    const bool upload = c.rule.upload;
    asio::post(upload ? uploads : workers, [this, req, done, upload] {
      // The upload lane's threads give way to everything else on a busy machine: a decode can
      // wait a few milliseconds, a move or a list should not. Their own, so set once is enough.
      thread_local const bool yielding =
          upload && setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), kUploadNice) == 0;
      (void)yielding;
      try {
        router.dispatch(*req, done);
      } catch (const std::exception& e) {
        failed(Step::Handle, std::string("the handler failed: ") + e.what());
        Response res;
        refuse(req->path, res, 500, "server error");
        done(std::move(res));
      }
    });
    error_code ec;
    while (!pending->response && ec != asio::error::operation_aborted) {
      co_await signal.async_wait(asio::redirect_error(asio::use_awaitable, ec));
      if (!ec) break;  // the handler's time ran out
    }
    pending->signal = nullptr;
    const bool leftNow = !c.left && clientLeft(c);
    if (leftNow) {
      c.left = true;
      failed(Step::Handle, "the client closed its side while it ran");
    }
    if (pending->response) co_return std::move(*pending->response);
    if (!leftNow) failed(Step::Handle, "no reply");
    Response res;
    refuse(req->path, res, 500, "no reply");
    res.setHeader("Connection", "close");
    co_return res;
  }

  // Whether the client has closed its side of the connection (or reset it), by a look at the
  // socket that does not wait.
  static bool clientLeft(Connection& c) {
    pollfd peer{c.lowest().socket().native_handle(), POLLRDHUP, 0};
    return ::poll(&peer, 1, 0) > 0 && (peer.revents & (POLLRDHUP | POLLHUP | POLLERR));
  }

  // The reply, within its deadline. It goes to a client that closed its side too (it may still
  // read, as HTTP allows), but fails uncounted there: that client is counted already.
  asio::awaitable<bool> write(Connection& c, Response& res, bool keepAlive) {
    error_code ec;
    co_await writeReply(c.stream, res, c.version, keepAlive, ec);
    if (ec && !c.left) failed(Step::Write, reasonOf(ec));
    co_return !ec;
  }

  // A body refused before it is read: the reply says why (a 503 says when to try again). A
  // client that waits for "100 Continue" sends nothing more; one that sends its body at once has
  // it read and dropped (within bounds, and at the minimum rate), so that it gets to read the
  // reply instead of a reset connection.
  asio::awaitable<void> refuseBody(Connection& c, const std::string& path, int status,
                                   const std::string& message, uint64_t length,
                                   bool waitsForContinue) {
    error_code ec;
    if (!waitsForContinue && length <= 2 * c.rule.bytes) {
      uint64_t seen = c.buffer.size();
      c.buffer.consume(c.buffer.size());
      const auto begun = Clock::now();
      std::vector<char> scratch(64 * 1024);
      while (seen < length && !ec) {
        c.lowest().expires_at(bodyDue(begun, seen));
        seen += co_await c.stream.async_read_some(asio::buffer(scratch),
                                                  asio::redirect_error(asio::use_awaitable, ec));
      }
    }
    Response res;
    refuse(path, res, status, message);
    if (status == 503) res.setHeader("Retry-After", "5");
    co_await writeReply(c.stream, res, c.version, false, ec);
  }

  // Over a cap: the client hears why, rather than hanging or seeing its connection drop.
  asio::awaitable<void> turnAway(tcp::socket socket, [[maybe_unused]] std::unique_ptr<Slot> slot) {
    Stream stream(std::move(socket), tls);
    auto& lowest = beast::get_lowest_layer(stream);
    error_code ec;
    lowest.expires_after(std::min<Clock::duration>(limits.handshake, std::chrono::seconds(2)));
    co_await stream.async_handshake(asio::ssl::stream_base::server,
                                    asio::redirect_error(asio::use_awaitable, ec));
    if (ec) co_return;
    beast::flat_buffer buffer;
    bhttp::request_parser<bhttp::empty_body> parser;
    parser.header_limit(static_cast<std::uint32_t>(limits.headerBytes));
    co_await bhttp::async_read_header(stream, buffer, parser,
                                      asio::redirect_error(asio::use_awaitable, ec));
    if (ec) co_return;
    Response res;
    refuse(std::string(parser.get().target()), res, 503, "too many connections");
    res.setHeader("Retry-After", "5");
    co_await writeReply(stream, res, parser.get().version(), false, ec);
    lowest.expires_after(std::chrono::seconds(1));
    co_await stream.async_shutdown(asio::redirect_error(asio::use_awaitable, ec));
  }

  asio::awaitable<void> writeReply(Stream& stream, Response& res, unsigned version, bool keepAlive,
                                   error_code& ec) {
    bhttp::response<bhttp::string_body> out{static_cast<bhttp::status>(res.status), version};
    for (const auto& [name, value] : res.headers) out.set(name, value);
    out.body() = std::move(res.body);
    out.keep_alive(keepAlive);
    out.prepare_payload();
    beast::get_lowest_layer(stream).expires_after(limits.write);
    co_await bhttp::async_write(stream, out, asio::redirect_error(asio::use_awaitable, ec));
  }

  // A cap the open-file limit cannot hold would stall accepting once the files run out, with
  // idle connections holding them all: the cap in force is what the limit leaves, and the log
  // says so, naming both.
  void checkCaps() {
    rlimit files{};
    if (getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur != RLIM_INFINITY &&
        limits.maxConnections + kOtherFiles > files.rlim_cur) {
      const size_t room =
          files.rlim_cur > 2 * kOtherFiles ? files.rlim_cur - kOtherFiles : files.rlim_cur / 2;
      warn("maxConnections (" + std::to_string(limits.maxConnections) +
           ") is more than the open-file limit (" + std::to_string(files.rlim_cur) +
           ") leaves for connections: at most " + std::to_string(room) +
           " are held; raise the limit (ulimit -n) or lower maxConnections");
      limits.maxConnections = room;
    }
    if (limits.maxPerAddress > limits.maxConnections) {
      warn("maxConnectionsPerAddress (" + std::to_string(limits.maxPerAddress) +
           ") is more than maxConnections (" + std::to_string(limits.maxConnections) +
           "): one address can hold every connection");
    }
  }
  void warn(const std::string& line) {
    if (notice) notice("warning: " + line);
  }

  // Counts a failure of `step`; the log hears of it at once, or with the rest of its second.
  void failed(Step step, const std::string& reason) {
    auto& f = failures[static_cast<size_t>(step)];
    ++f.total;
    if (!notice) return;
    std::lock_guard lock(f.mutex);
    ++f.untold;
    f.lastReason = reason;
    const auto now = Clock::now();
    if (now - f.lastLine >= std::chrono::seconds(1)) return tell(step, f, now);
    if (f.lineDue) return;
    f.lineDue = true;
    f.due.expires_at(f.lastLine + std::chrono::seconds(1));
    f.due.async_wait([this, step](const error_code&) {
      auto& later = failures[static_cast<size_t>(step)];
      std::lock_guard lock(later.mutex);
      later.lineDue = false;
      if (later.untold > 0) tell(step, later, Clock::now());
    });
  }

  // Called with the step's mutex held.
  void tell(Step step, Failures& f, Clock::time_point now) {
    notice("connections failed in the " + std::string(stepName(step)) + ": " +
           std::to_string(f.untold) + " (" + std::to_string(f.total.load()) +
           " since the start); the last: " + f.lastReason);
    f.untold = 0;
    f.lastLine = now;
  }
};

Server::Server(const Router& router, const std::filesystem::path& certFile,
               const std::filesystem::path& keyFile, Limits limits)
    : impl_(std::make_unique<Impl>(router, certFile, keyFile, limits)) {}

Server::~Server() {
  stop();
}

// Connections read the hook without a lock, so set it before listen(); the same goes for the
// logger.
void Server::setRefusal(Refusal refusal) {
  impl_->refusal = std::move(refusal);
}

void Server::setLogger(Logger logger) {
  impl_->logger = std::move(logger);
}

void Server::setNotice(Notice notice) {
  impl_->notice = std::move(notice);
}

int Server::listen(const std::string& host, int port) {
  auto& s = *impl_;
  s.checkCaps();
  tcp::endpoint endpoint(asio::ip::make_address(host), static_cast<unsigned short>(port));
  s.acceptor.open(endpoint.protocol());
  s.acceptor.set_option(asio::socket_base::reuse_address(true));
  if (s.limits.reusePort) {
    s.acceptor.set_option(asio::detail::socket_option::boolean<SOL_SOCKET, SO_REUSEPORT>(true));
  }
  s.acceptor.bind(endpoint);
  s.acceptor.listen(s.limits.backlog);
  asio::co_spawn(s.ioc, s.acceptLoop(), asio::detached);
  for (size_t i = 0; i < std::max<size_t>(1, s.limits.ioThreads); ++i) {
    s.threads.emplace_back([&s] { s.ioc.run(); });
  }
  return s.acceptor.local_endpoint().port();
}

void Server::stop() {
  auto& s = *impl_;
  if (s.stopped) return;
  s.stopped = true;
  s.stopping = true;
  asio::post(s.ioc, [&s] {
    error_code ec;
    s.acceptor.close(ec);
  });
  // Replies being made get a moment to go out.
  const auto until = Clock::now() + std::chrono::seconds(3);
  while (s.inFlight > 0 && Clock::now() < until && !s.threads.empty()) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  s.ioc.stop();
  for (auto& thread : s.threads) thread.join();
  s.threads.clear();
  s.workers.join();
  s.uploads.join();
  // The rest of a burst whose line was still due.
  for (size_t i = 0; i < kSteps; ++i) {
    std::lock_guard lock(s.failures[i].mutex);
    if (s.notice && s.failures[i].untold > 0)
      s.tell(static_cast<Step>(i), s.failures[i], Clock::now());
  }
}

size_t Server::openConnections() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->open;
}

size_t Server::uploadsHeld() const {
  return impl_->uploadsHeld;
}

StepCounts Server::failures() const {
  StepCounts counts{};
  for (size_t i = 0; i < kSteps; ++i) counts[i] = impl_->failures[i].total;
  return counts;
}

// Returns the soft limit now in force, or 0 if it cannot be read. It may differ from `wanted`: a
// hard limit of 4096 that may not be raised gives 4096, while one of 500000 gives 500000 even if
// 65536 was asked for.
size_t raiseOpenFileLimit(size_t wanted) {
  rlimit limit{};
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0) return 0;
  if (limit.rlim_max != RLIM_INFINITY && limit.rlim_max < wanted) {
    // Raising the hard limit takes privileges; if it is refused, the step below still lifts the
    // soft limit as far as the present hard one.
    rlimit higher{wanted, wanted};
    if (setrlimit(RLIMIT_NOFILE, &higher) == 0) return wanted;
  }
  if (limit.rlim_cur < limit.rlim_max) {
    limit.rlim_cur = limit.rlim_max;
    setrlimit(RLIMIT_NOFILE, &limit);
  }
  getrlimit(RLIMIT_NOFILE, &limit);
  return static_cast<size_t>(limit.rlim_cur);
}

}  // namespace quillora::http
