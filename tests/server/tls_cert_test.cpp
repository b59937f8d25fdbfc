// The self-signed certificate of a server other machines reach: made for the names and
// addresses they use, kept while it covers them, made again when a new one is asked for.
#include "tls_cert.h"

#include <gtest/gtest.h>
#include <openssl/pem.h>
#include <openssl/x509v3.h>
#include <unistd.h>

#include <cstdio>

namespace quillora::server {
namespace {

namespace fs = std::filesystem;

// Whether the certificate in the file is good for the name, as a client checks it.
bool goodFor(const fs::path& file, const std::string& name) {
  FILE* in = fopen(file.c_str(), "rb");
  if (!in) return false;
  X509* cert = PEM_read_X509(in, nullptr, nullptr, nullptr);
  fclose(in);
  if (!cert) return false;
  const bool address = name.find_first_not_of("0123456789.:abcdef") == std::string::npos;
  const bool good = address ? X509_check_ip_asc(cert, name.c_str(), 0) == 1
                            : X509_check_host(cert, name.data(), name.size(), 0, nullptr) == 1;
  X509_free(cert);
  return good;
}

TEST(TlsCertificate, CoversThePublicNamesAndIsMadeAgainOnlyForANewOne) {
  const fs::path dir = fs::path(testing::TempDir()) / ("quillora-cert-" + std::to_string(getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  const fs::path cert = dir / "cert.pem", key = dir / "key.pem";

  ensureSelfSignedCertificate(cert, key, {"quillora.home.example", "192.0.2.10", "2001:db8::7"});
  for (const char* name :
       {"127.0.0.1", "localhost", "quillora.home.example", "192.0.2.10", "2001:db8::7"})
    EXPECT_TRUE(goodFor(cert, name)) << name;
  EXPECT_FALSE(goodFor(cert, "elsewhere.example"));
  const std::string first = certificateFingerprint(cert);
  EXPECT_EQ(first.size(), 32u * 3 - 1);  // "AB:CD:..."

  ensureSelfSignedCertificate(cert, key, {"192.0.2.10"});
  EXPECT_EQ(certificateFingerprint(cert), first);  // covered already: kept, clients keep trusting
  ensureSelfSignedCertificate(cert, key, {"192.0.2.99"});
  EXPECT_NE(certificateFingerprint(cert), first);
  EXPECT_TRUE(goodFor(cert, "192.0.2.99"));
  fs::remove_all(dir);
}

}  // namespace
}  // namespace quillora::server
