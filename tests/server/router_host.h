// Routes served by the server's own HTTPS core on a free loopback port, with a client that
// trusts its certificate: for testing the stand-ins on their own.
#pragma once

#include <gtest/gtest.h>
#include <httplib.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>

#include "http/router.h"
#include "http/server.h"
#include "tls_cert.h"

namespace quillora::test {

// A fresh folder of the running test's own: quillora-KIND-TEST-PID under the test's temp dir.
inline std::filesystem::path freshTestDir(const std::string& kind) {
  const auto dir =
      std::filesystem::path(testing::TempDir()) /
      ("quillora-" + kind + "-" + testing::UnitTest::GetInstance()->current_test_info()->name() +
       "-" + std::to_string(getpid()));
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  return dir;
}

class RouterHost {
 public:
  explicit RouterHost(const std::filesystem::path& dir) : dir_(dir) {
    server::ensureSelfSignedCertificate(dir_ / "cert.pem", dir_ / "key.pem");
  }
  http::Router& router() { return router_; }

  // `notice` hears the core's own lines.
  void start(const http::Limits& limits = {}, http::Notice notice = {}) {
    server_ = std::make_unique<http::Server>(router_, dir_ / "cert.pem", dir_ / "key.pem", limits);
    server_->setNotice(std::move(notice));
    port_ = server_->listen("127.0.0.1", 0);
  }
  http::Server& server() { return *server_; }
  void stop() {
    server_.reset();
    router_ = {};
  }
  int port() const { return port_; }

  httplib::Client client() const {
    httplib::Client client("https://127.0.0.1:" + std::to_string(port_));
    client.enable_server_certificate_verification(true);
    client.set_ca_cert_path((dir_ / "cert.pem").c_str());
    return client;
  }

 private:
  std::filesystem::path dir_;
  http::Router router_;
  std::unique_ptr<http::Server> server_;
  int port_ = 0;
};

}  // namespace quillora::test
