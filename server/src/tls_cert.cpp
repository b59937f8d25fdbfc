/*
 * Makes an elliptic-curve key and an X.509 certificate signed with that same key, and stores both
 * as PEM files. The key, certificate and file handles are held in smart pointers, so a failed
 * check can throw midway without leaking them. The certificate is filled in completely before it
 * is signed, and nothing is written until signing has succeeded.
 */
#include "tls_cert.h"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <sys/stat.h>

#include <cstdio>
#include <memory>
#include <stdexcept>

namespace quillora::server {

namespace {
template <auto Free>
struct Deleter {
  template <typename T>
  void operator()(T* p) const {
    Free(p);
  }
};
using KeyPtr = std::unique_ptr<EVP_PKEY, Deleter<EVP_PKEY_free>>;
using CertPtr = std::unique_ptr<X509, Deleter<X509_free>>;
using FilePtr = std::unique_ptr<FILE, Deleter<fclose>>;

void check(bool ok, const char* what) {
  if (!ok) throw std::runtime_error(std::string("certificate: ") + what);
}

// Issuer and subject in the context are the same certificate, as it signs itself. X509_add_ext
// stores a copy, which is why the extension made here is freed afterwards.
void addExtension(X509* cert, int nid, const char* value) {
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  X509V3_set_ctx(&ctx, cert, cert, nullptr, nullptr, 0);
  X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
  check(ext != nullptr, "extension");
  X509_add_ext(cert, ext, -1);
  X509_EXTENSION_free(ext);
}

FilePtr openForWriting(const std::filesystem::path& path, mode_t mode) {
  FilePtr file(fopen(path.c_str(), "wb"));
  check(file != nullptr, "cannot write file");
  chmod(path.c_str(), mode);
  return file;
}
}  // namespace

void ensureSelfSignedCertificate(const std::filesystem::path& certFile,
                                 const std::filesystem::path& keyFile) {
  // If just one file is there, both are made anew, since a certificate is only of use with its own
  // key.
  if (std::filesystem::exists(certFile) && std::filesystem::exists(keyFile)) return;

  KeyPtr key(EVP_EC_gen("P-256"));
  check(key != nullptr, "key generation");

  CertPtr cert(X509_new());
  check(cert != nullptr, "allocation");
  // Versions count from zero, so 2 means X.509 v3, the one that allows extensions.
  X509_set_version(cert.get(), 2);
  ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), static_cast<long>(time(nullptr)));
  // Starts an hour back, so that a client whose clock runs a little behind does not reject it as
  // not yet valid.
  X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
  X509_gmtime_adj(X509_getm_notAfter(cert.get()), 60L * 60 * 24 * 3650);
  X509_set_pubkey(cert.get(), key.get());
  X509_NAME* name = X509_get_subject_name(cert.get());
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                             reinterpret_cast<const unsigned char*>("Quillora local server"), -1,
                             -1, 0);
  X509_set_issuer_name(cert.get(), name);
  addExtension(cert.get(), NID_subject_alt_name, "IP:127.0.0.1,DNS:localhost");
  addExtension(cert.get(), NID_basic_constraints, "critical,CA:TRUE");
  addExtension(cert.get(), NID_key_usage, "critical,digitalSignature,keyCertSign");
  check(X509_sign(cert.get(), key.get(), EVP_sha256()) > 0, "signing");

  {
    // The block closes, and so flushes, the key file before the certificate file is begun.
    auto out = openForWriting(keyFile, S_IRUSR | S_IWUSR);
    check(PEM_write_PrivateKey(out.get(), key.get(), nullptr, nullptr, 0, nullptr, nullptr) == 1,
          "writing key");
  }
  auto out = openForWriting(certFile, S_IRUSR | S_IWUSR | S_IRGRP | S_IROTH);
  check(PEM_write_X509(out.get(), cert.get()) == 1, "writing certificate");
}

}  // namespace quillora::server
