// The connection core: TLS versions and ciphers, pipelining, deadlines, caps, bodies over the
// limit. Driven with a raw TLS client so every byte on the wire is the test's own.
#include <gtest/gtest.h>
#include <openssl/ssl.h>
#include <sys/resource.h>

#include <thread>

#include "live_server.h"
#include "router_host.h"
#include "tls_probe.h"

namespace quillora::test {
namespace {

using namespace std::chrono_literals;

// The whole reply comes back when it holds no line break, since substr then runs to the end, and
// an empty reply stays empty; a comparison with an expected status line then fails rather than
// throws.
std::string statusLine(const std::string& reply) {
  return reply.substr(0, reply.find("\r\n"));
}

TEST(Core, OnlyTls12And13WithForwardSecretAeadCiphers) {
  LiveServer server;
  // Each case gives the same version twice, so the client cannot settle on another one. The GCM
  // and CBC cases share their key exchange and signature type, which leaves the bulk cipher and
  // its MAC as what decides. For TLS 1.1 and 1.0, @SECLEVEL=0 lets the client's own OpenSSL offer
  // the old version; at a higher level it could give up by itself and the case would say nothing
  // about the server.
  struct Case {
    const char* what;
    ProbeOptions options;
    bool accepted;
  };
  const Case cases[] = {
      {"TLS 1.3", {TLS1_3_VERSION, TLS1_3_VERSION, ""}, true},
      {"TLS 1.2, GCM", {TLS1_2_VERSION, TLS1_2_VERSION, "ECDHE-ECDSA-AES128-GCM-SHA256"}, true},
      {"TLS 1.2, ChaCha20",
       {TLS1_2_VERSION, TLS1_2_VERSION, "ECDHE-ECDSA-CHACHA20-POLY1305"},
       true},
      {"TLS 1.2, CBC with SHA-1",
       {TLS1_2_VERSION, TLS1_2_VERSION, "ECDHE-ECDSA-AES128-SHA"},
       false},
      {"TLS 1.2, CBC with SHA-256",
       {TLS1_2_VERSION, TLS1_2_VERSION, "ECDHE-ECDSA-AES128-SHA256"},
       false},
      {"TLS 1.1", {TLS1_1_VERSION, TLS1_1_VERSION, "ALL:@SECLEVEL=0"}, false},
      {"TLS 1.0", {TLS1_VERSION, TLS1_VERSION, "ALL:@SECLEVEL=0"}, false},
  };
  for (const auto& c : cases) {
    Probe probe(server.port(), c.options);
    EXPECT_EQ(probe.connected(), c.accepted) << c.what;
  }
}

TEST(Core, PipelinedRequestsAreAnsweredInOrder) {
  LiveServer server;
  Probe probe(server.port());
  ASSERT_TRUE(probe.connected());
  const std::string basic = "Authorization: " + server.basic() + "\r\n";
  // All four go out in one send, before any reply is read. The expected statuses 200, 404, 403,
  // 200 differ in the middle, so a swap of the second and third replies would show.
  probe.send(getRequest("/api/v1/checkconnection") + getRequest("/api/v1/nothing-here", basic) +
             getRequest("/api/v1/categories/1", basic) + getRequest("/api/v1/checkconnection"));
  const auto replies = probe.replies(4);
  ASSERT_EQ(replies.size(), 4u);
  EXPECT_EQ(statusLine(replies[0]), "HTTP/1.1 200 OK");
  EXPECT_EQ(statusLine(replies[1]), "HTTP/1.1 404 Not Found");
  EXPECT_NE(replies[1].find("no such request"), std::string::npos);
  EXPECT_EQ(statusLine(replies[2]), "HTTP/1.1 403 Forbidden");  // no player proof
  EXPECT_EQ(statusLine(replies[3]), "HTTP/1.1 200 OK");
}

TEST(Core, EveryStageOfAConnectionHasADeadline) {
  LiveServer server({{"handshakeMs", 300}, {"headerMs", 300}, {"idleMs", 600}});
  // The half handshake's string is given its length of 6 because it holds a zero byte, at which a
  // plain literal would end.
  struct Case {
    const char* what;
    bool handshake;
    std::string sent;
  };
  const Case cases[] = {
      {"no TLS handshake", false, ""},
      {"half a handshake", false, std::string("\x16\x03\x01\x00\xff\x01", 6)},
      {"no request", true, ""},
      {"half a header", true, "GET /api/v1/checkconnection HTTP/1.1\r\nHost: x\r\n"},
      {"idle after a request", true, getRequest("/api/v1/checkconnection")},
  };
  for (const auto& c : cases) {
    ProbeOptions options;
    options.handshake = c.handshake;
    Probe probe(server.port(), options);
    // This must hold for the cases without a TLS handshake too, so that their close is the
    // server's doing and not a failed connect.
    ASSERT_TRUE(probe.connected()) << c.what;
    if (!c.sent.empty()) probe.send(c.sent);
    EXPECT_TRUE(probe.closedWithin(10s)) << c.what;
  }
  // A header sent a byte at a time is cut off at its deadline, however lively.
  Probe slow(server.port());
  ASSERT_TRUE(slow.connected());
  const std::string header = getRequest("/api/v1/checkconnection");
  bool closed = false;
  // The last byte is never sent, so the request stays incomplete and no reply is due. Each pause
  // is at most 100 ms, under the 300 ms header deadline, so the bytes keep coming while the
  // deadline runs out.
  for (size_t i = 0; i < header.size() - 1 && !closed; ++i) {
    slow.send(header.substr(i, 1));
    closed = slow.closedWithin(100ms);
  }
  EXPECT_TRUE(closed || slow.closedWithin(10s));
  EXPECT_TRUE(slow.replies(1, 200ms).empty());
}

TEST(Core, AtTheCapTheLongestIdleMakesRoomAndTheCapPerAddressStays) {
  // The long header deadline keeps the silent connections further down from being closed by time,
  // which would free places the cap checks count on being taken.
  LiveServer server({{"maxConnectionsPerAddress", 2}, {"maxConnections", 4}, {"headerMs", 30000}});
  // Different loopback addresses stand for different clients, as the per-address cap counts them
  // apart. The caller owns the probe, and the connection lasts as long as it does.
  auto from = [&](const char* source) {
    ProbeOptions options;
    options.source = source;
    return std::make_unique<Probe>(server.port(), options);
  };
  auto served = [&](Probe& probe) {
    probe.send(getRequest("/api/v1/checkconnection"));
    const auto replies = probe.replies(1);
    // The word has no line break, so statusLine passes it on whole and a failed comparison shows
    // that no reply came.
    return replies.empty() ? std::string("nothing") : replies[0];
  };
  auto expectTurnedAway = [&](const char* source) {
    auto refused = from(source);
    const auto reply = served(*refused);
    EXPECT_EQ(statusLine(reply), "HTTP/1.1 503 Service Unavailable") << source;
    EXPECT_NE(reply.find("Retry-After: 5"), std::string::npos) << source;
    EXPECT_NE(reply.find("too many connections"), std::string::npos) << source;
    EXPECT_TRUE(refused->closedWithin(10s)) << source;
  };
  // Four kept-alive connections, idle after a request each, fill the cap.
  std::vector<std::unique_ptr<Probe>> idle;
  // Two connections from each of two addresses reach both caps at once: 2 per address, 4 in all.
  // Each is served before the next opens, so idle[0] has been idle longest.
  for (const char* source : {"127.0.0.1", "127.0.0.1", "127.0.0.2", "127.0.0.2"}) {
    idle.push_back(from(source));
    ASSERT_EQ(statusLine(served(*idle.back())), "HTTP/1.1 200 OK") << source;
  }
  // One address still gets no more than its share.
  expectTurnedAway("127.0.0.1");
  // A new client is served, and the connection idle longest is closed to make room for it.
  auto newcomer = from("127.0.0.3");
  EXPECT_EQ(statusLine(served(*newcomer)), "HTTP/1.1 200 OK");
  EXPECT_TRUE(idle[0]->closedWithin(10s));
  // Only one place was needed, so the second longest idle must still be open.
  EXPECT_FALSE(idle[1]->closedWithin(100ms));
  // Connections that have not sent a request yet are not idle ones: each new one takes the place
  // of the next longest idle, and once the cap holds only them, one more is turned away.
  std::vector<std::unique_ptr<Probe>> fresh;
  // Four addresses with one connection each stay under the per-address cap. The places they take
  // are those of idle[1], idle[2], idle[3] and then the newcomer, itself idle since its reply.
  for (const char* source : {"127.0.0.4", "127.0.0.5", "127.0.0.6", "127.0.0.7"}) {
    fresh.push_back(from(source));
    ASSERT_TRUE(fresh.back()->connected()) << source;
  }
  for (size_t i = 1; i < idle.size(); ++i) EXPECT_TRUE(idle[i]->closedWithin(10s)) << i;
  EXPECT_TRUE(newcomer->closedWithin(10s));
  expectTurnedAway("127.0.0.8");
  // A connection that ends gives its place back.
  fresh.front()->cut();
  // The server hears of the cut a moment later, so this polls for up to about 5 s until the count
  // falls from 4 to 3.
  for (int i = 0; i < 1000 && server.openConnections() > 3; ++i) std::this_thread::sleep_for(5ms);
  EXPECT_EQ(statusLine(served(*from("127.0.0.8"))), "HTTP/1.1 200 OK");
}

TEST(Core, CapsTheOpenFileLimitCannotHoldAreWarnedOfAtStart) {
  rlimit files{};
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &files), 0);
  // Without a limit there is no value one above it to test: RLIM_INFINITY is the largest rlim_t,
  // and adding 1 would wrap to 0.
  if (files.rlim_cur == RLIM_INFINITY) GTEST_SKIP() << "no open-file limit";
  const std::string limit = std::to_string(files.rlim_cur);
  const std::string over = std::to_string(files.rlim_cur + 1);
  struct Case {
    const char* what;
    size_t maxConnections, maxPerAddress;
    std::vector<std::string> said;  // in the one warning, if any
  };
  // The first case takes it that the process may open enough files for 1000 connections. The last
  // keeps both caps low, so its warning can only come from 200 per address being above 100 in all.
  const Case cases[] = {
      {"within the limit", 1000, 256, {}},
      {"the cap above the limit",
       files.rlim_cur + 1,
       256,
       {"maxConnections (" + over + ")", "open-file limit (" + limit + ")", "ulimit -n"}},
      {"an address's cap above all",
       100,
       200,
       {"maxConnectionsPerAddress (200)", "maxConnections (100)"}},
  };
  // The process id keeps test runs going on at the same time out of each other's directory.
  const auto dir =
      std::filesystem::path(testing::TempDir()) / ("quillora-caps-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  for (const auto& c : cases) {
    std::vector<std::string> lines;
    {
      // The host lives in a block of its own inside that of the lines: its callback writes to them
      // by reference, and it is gone before they are read.
      RouterHost host(dir);
      http::Limits limits;
      limits.maxConnections = c.maxConnections;
      limits.maxPerAddress = c.maxPerAddress;
      host.start(limits, [&](const std::string& line) { lines.push_back(line); });
    }
    if (c.said.empty()) {
      EXPECT_TRUE(lines.empty()) << c.what << ": " << (lines.empty() ? "" : lines[0]);
      continue;
    }
    ASSERT_EQ(lines.size(), 1u) << c.what;
    // Searching backwards from position 0 can match only there, so this asks whether the line
    // starts with the word.
    EXPECT_EQ(lines[0].rfind("warning: ", 0), 0u) << lines[0];
    for (const auto& part : c.said) EXPECT_NE(lines[0].find(part), std::string::npos) << lines[0];
  }
  std::filesystem::remove_all(dir);
}

TEST(Core, ABodyOverTheLimitIsRefusedByNameAndWithoutReadingIt) {
  LiveServer server(nlohmann::json{{"uploadLimitBytes", 1000}});
  // The route allows 512 KB on top of the configured upload limit: 1000 + 524288 = 525288 bytes.
  // The request announces 525289 and sends none of them, so the refusal has to come from the
  // header alone.
  const size_t limit = 1000 + 512 * 1024;
  Probe probe(server.port());
  probe.send(
      "POST /api/v1/usercontents HTTP/1.1\r\nHost: x\r\nExpect: 100-continue\r\n"
      "Content-Length: " +
      std::to_string(limit + 1) + "\r\n\r\n");
  const auto replies = probe.replies(1);
  ASSERT_EQ(replies.size(), 1u);
  EXPECT_EQ(statusLine(replies[0]), "HTTP/1.1 413 Payload Too Large");
  EXPECT_NE(replies[0].find("\"error\":true"), std::string::npos);
  EXPECT_NE(replies[0].find(std::to_string(limit)), std::string::npos);
}

}  // namespace
}  // namespace quillora::test
