#include <gtest/gtest.h>

#include "files_temp_dir.h"
#include "net_loopback.h"

namespace platform {
namespace {

class CurlTls : public ::testing::Test {
 protected:
  static std::unique_ptr<httplib::Server> secureServer(const std::filesystem::path& dir) {
    testing::makeSelfSignedCert(dir);
    auto server =
        std::make_unique<httplib::SSLServer>((dir / "cert.pem").c_str(), (dir / "key.pem").c_str());
    server->Get("/hello", [](const httplib::Request&, httplib::Response& res) {
      res.set_content("secure hello", "text/plain");
    });
    return server;
  }

  Response get(Network& net) {
    std::optional<Response> got;
    net.request("https://127.0.0.1:" + std::to_string(server.port()) + "/hello", "GET",
                [&](const Response& r) { got = r; }, {});
    EXPECT_TRUE(testing::runUntil(net, [&] { return got.has_value(); }));
    return got.value_or(Response{});
  }

  testing::TempDir dir;
  Files files = dir.files();
  testing::Loopback server{secureServer(dir.path())};
};

TEST_F(CurlTls, TrustsTheExtraCertificate) {
  auto net = makeCurlNetwork({.extraCaFile = (dir.path() / "cert.pem").string()}, files);
  Response r = get(*net);
  EXPECT_EQ(r.status, 200) << r.errorMessage;
  EXPECT_EQ(r.body, "secure hello");
}

// The trust store (the system's certificates and the extra one) is parsed once and shared by
// every connection: after the first, the bundle can be gone and new connections still verify.
TEST_F(CurlTls, TheTrustStoreIsReadOnceForEveryConnection) {
  server.server().set_keep_alive_max_count(1);  // a new connection, and handshake, each time
  auto net = makeCurlNetwork({.extraCaFile = (dir.path() / "cert.pem").string()}, files);
  ASSERT_EQ(get(*net).status, 200);
  const auto bundle = files.path("ca-bundle.pem", Folder::Temporary);
  ASSERT_TRUE(bundle && std::filesystem::exists(*bundle));
  std::filesystem::remove(*bundle);
  for (int i = 0; i < 3; ++i) {
    Response r = get(*net);
    EXPECT_EQ(r.status, 200) << i << ": " << r.errorMessage;
  }
}

TEST_F(CurlTls, RefusesAnUnknownCertificate) {
  auto net = makeCurlNetwork({}, files);
  Response r = get(*net);
  EXPECT_EQ(r.status, -1);
  EXPECT_TRUE(r.isError);
}

}  // namespace
}  // namespace platform
