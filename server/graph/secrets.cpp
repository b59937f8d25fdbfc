/*
 * Makes random strings from OpenSSL's generator, hashes text with SHA-256 and compares secrets.
 * Both random functions share one sampler and differ in their alphabet alone; calls are
 * independent, with no state kept here.
 */
#include "secrets.h"

#include <openssl/crypto.h>
#include <openssl/rand.h>
#include <openssl/sha.h>

#include <stdexcept>
#include <vector>

namespace quillora::standin {

namespace {

std::string randomFrom(std::string_view alphabet, std::size_t length) {
  std::string out;
  out.reserve(length);
  std::vector<unsigned char> bytes(64);
  // Rejection sampling keeps every symbol equally likely.
  const unsigned limit = 256 - 256 % alphabet.size();
  while (out.size() < length) {
    if (RAND_bytes(bytes.data(), static_cast<int>(bytes.size())) != 1) {
      throw std::runtime_error("no random bytes");
    }
    for (unsigned char b : bytes) {
      // With 62 symbols the limit is 248, so bytes 248 to 255 are dropped; kept, they would favour
      // the first eight symbols.
      if (b < limit && out.size() < length) out.push_back(alphabet[b % alphabet.size()]);
    }
  }
  return out;
}

}  // namespace

std::string randomToken(std::size_t length) {
  return randomFrom("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", length);
}

std::string randomDigits(std::size_t length) {
  return randomFrom("0123456789", length);
}

std::string sha256Hex(std::string_view text) {
  unsigned char digest[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(text.data()), text.size(), digest);
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  for (unsigned char b : digest) {
    out.push_back(kHex[b >> 4]);
    out.push_back(kHex[b & 15]);
  }
  return out;
}

bool sameSecret(std::string_view given, std::string_view expected) {
  // An empty expected value matches nothing, not even an empty guess, so an unset secret cannot be
  // met by sending nothing.
  if (expected.empty() || given.size() != expected.size()) return false;
  return CRYPTO_memcmp(given.data(), expected.data(), expected.size()) == 0;
}

}  // namespace quillora::standin
