/*
 * Makes and inspects the self-signed certificate the server keeps on disk.
 * ensureSelfSignedCertificate leaves the files alone when both exist and the certificate covers
 * the names asked for; otherwise it makes a new key and certificate and writes both. machineNames
 * gathers the host name and interface addresses in the form that function takes, and
 * certificateFingerprint digests whatever certificate is in the file at that moment. OpenSSL
 * objects and open files sit in unique_ptrs, so a throw from `check` releases them.
 */
#include "tls_cert.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <sys/stat.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <set>
#include <stdexcept>

namespace quillora::server {

namespace {
// The free function is a template argument, so the deleter has no state and one template serves
// OpenSSL objects and FILE alike. unique_ptr does not call it for null.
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

// The certificate is given as both issuer and subject because it signs itself. X509_add_ext puts
// in a copy, so the extension made here must still be freed.
void addExtension(X509* cert, int nid, const char* value) {
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  X509V3_set_ctx(&ctx, cert, cert, nullptr, nullptr, 0);
  X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
  check(ext != nullptr, "extension");
  X509_add_ext(cert, ext, -1);
  X509_EXTENSION_free(ext);
}

// Only whether the text parses matters; the bytes are thrown away. 16 of them hold an IPv6
// address, the larger kind.
bool isAddress(const std::string& name) {
  unsigned char bytes[16];
  return inet_pton(AF_INET, name.c_str(), bytes) == 1 ||
         inet_pton(AF_INET6, name.c_str(), bytes) == 1;
}

// "IP:127.0.0.1,DNS:localhost,..." for the certificate's subject alternative names.
std::string altNames(const std::vector<std::string>& names) {
  std::string out = "IP:127.0.0.1,DNS:localhost";
  for (const std::string& name : names) {
    if (name == "127.0.0.1" || name == "localhost" || name.empty()) continue;
    out += (isAddress(name) ? ",IP:" : ",DNS:") + name;
  }
  return out;
}

// Whether the certificate in the file covers every name, as a client checks it.
bool covers(const std::filesystem::path& certFile, const std::vector<std::string>& names) {
  // A file that cannot be opened or parsed counts as covering nothing, which makes the caller
  // replace it.
  FilePtr in(fopen(certFile.c_str(), "rb"));
  if (!in) return false;
  CertPtr cert(PEM_read_X509(in.get(), nullptr, nullptr, nullptr));
  if (!cert) return false;
  // Addresses and host names are separate kinds of entry, each with its own check. Both checks
  // return negative numbers on errors, so the result is compared with 1 and not used as a truth
  // value.
  return std::all_of(names.begin(), names.end(), [&](const std::string& name) {
    return isAddress(name) ? X509_check_ip_asc(cert.get(), name.c_str(), 0) == 1
                           : X509_check_host(cert.get(), name.data(), name.size(), 0, nullptr) == 1;
  });
}

FilePtr openForWriting(const std::filesystem::path& path, mode_t mode) {
  FilePtr file(fopen(path.c_str(), "wb"));
  check(file != nullptr, "cannot write file");
  // fopen applies the umask to a new file and keeps the mode of an existing one, so the mode is
  // set explicitly, before the caller writes anything.
  chmod(path.c_str(), mode);
  return file;
}
}  // namespace

void ensureSelfSignedCertificate(const std::filesystem::path& certFile,
                                 const std::filesystem::path& keyFile,
                                 const std::vector<std::string>& names) {
  if (std::filesystem::exists(certFile) && std::filesystem::exists(keyFile) &&
      covers(certFile, names))
    return;

  KeyPtr key(EVP_EC_gen("P-256"));
  check(key != nullptr, "key generation");

  CertPtr cert(X509_new());
  check(cert != nullptr, "allocation");
  // The field counts from zero: 2 means X.509 v3, the version that has extensions.
  X509_set_version(cert.get(), 2);
  // The serial is the current second, so a certificate made later under the same issuer name gets
  // a different one.
  ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), static_cast<long>(time(nullptr)));
  // Starting an hour back lets a client whose clock is slightly behind accept the certificate at
  // once. The end is 315360000 seconds ahead, ten years of 365 days.
  X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
  X509_gmtime_adj(X509_getm_notAfter(cert.get()), 60L * 60 * 24 * 3650);
  X509_set_pubkey(cert.get(), key.get());
  // This points into the certificate, which keeps owning it: the entry is added in place and
  // nothing is freed. The issuer is copied from it, so the entry must be there first.
  X509_NAME* name = X509_get_subject_name(cert.get());
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                             reinterpret_cast<const unsigned char*>("Quillora local server"), -1,
                             -1, 0);
  X509_set_issuer_name(cert.get(), name);
  addExtension(cert.get(), NID_subject_alt_name, altNames(names).c_str());
  addExtension(cert.get(), NID_basic_constraints, "critical,CA:TRUE");
  addExtension(cert.get(), NID_key_usage, "critical,digitalSignature,keyCertSign");
  // The signature covers the names, dates and extensions, so it has to come after them all.
  // X509_sign returns the signature's size, hence the test for more than 0.
  check(X509_sign(cert.get(), key.get(), EVP_sha256()) > 0, "signing");

  {
    // The block closes the key file before the certificate's is opened, and a failure here leaves
    // the old certificate file untouched. The key is written without a passphrase, so only the
    // owner may read it.
    auto out = openForWriting(keyFile, S_IRUSR | S_IWUSR);
    check(PEM_write_PrivateKey(out.get(), key.get(), nullptr, nullptr, 0, nullptr, nullptr) == 1,
          "writing key");
  }
  auto out = openForWriting(certFile, S_IRUSR | S_IWUSR | S_IRGRP | S_IROTH);
  check(PEM_write_X509(out.get(), cert.get()) == 1, "writing certificate");
}

std::string certificateFingerprint(const std::filesystem::path& certFile) {
  FilePtr in(fopen(certFile.c_str(), "rb"));
  check(in != nullptr, "cannot read file");
  CertPtr cert(PEM_read_X509(in.get(), nullptr, nullptr, nullptr));
  check(cert != nullptr, "not a PEM certificate");
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  // The digest is of the certificate's DER encoding. SHA-256 gives 32 bytes, so the result is 95
  // characters: 64 hex digits and 31 colons.
  check(X509_digest(cert.get(), EVP_sha256(), digest, &length) == 1, "digest");
  std::string out;
  char pair[4];
  for (unsigned int i = 0; i < length; ++i) {
    std::snprintf(pair, sizeof pair, i ? ":%02X" : "%02X", digest[i]);
    out += pair;
  }
  return out;
}

std::vector<std::string> machineNames() {
  // The set drops an address found on two interfaces and gives the names in sorted order, whatever
  // order the system lists them in.
  std::set<std::string> names;
  char host[256] = "";
  // One byte less than the buffer, which starts zeroed, keeps a terminator even when the name is
  // cut short.
  if (gethostname(host, sizeof host - 1) == 0 && *host) names.insert(host);
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) == 0) {
    for (ifaddrs* at = list; at; at = at->ifa_next) {
      if (!at->ifa_addr || (at->ifa_flags & IFF_LOOPBACK) || !(at->ifa_flags & IFF_UP)) continue;
      char text[INET6_ADDRSTRLEN] = "";
      const int family = at->ifa_addr->sa_family;
      if (family == AF_INET) {
        inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in*>(at->ifa_addr)->sin_addr, text,
                  sizeof text);
      } else if (family == AF_INET6) {
        const auto* six = reinterpret_cast<sockaddr_in6*>(at->ifa_addr);
        if (IN6_IS_ADDR_LINKLOCAL(&six->sin6_addr)) continue;  // needs a zone to be used
        inet_ntop(AF_INET6, &six->sin6_addr, text, sizeof text);
      }
      // Still empty for other address families, which are skipped this way.
      if (*text) names.insert(text);
    }
    freeifaddrs(list);
  }
  return {names.begin(), names.end()};
}

}  // namespace quillora::server
