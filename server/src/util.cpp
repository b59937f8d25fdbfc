/*
 * Turns bytes from OpenSSL's generator and hashes into text, and checks text that comes from
 * outside. The random functions draw through fillRandom, which throws instead of returning
 * unfilled bytes, and the hex results are all spelled by toHex. secretKey keeps its key in a file,
 * while the other functions hold no state that changes between calls.
 */
#include "util.h"

#include <fcntl.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>
#include <openssl/sha.h>
#include <unistd.h>

#include <atomic>
#include <charconv>
#include <chrono>
#include <fstream>
#include <regex>
#include <stdexcept>
#include <vector>

namespace quillora::server {

namespace {
std::string toHex(const unsigned char* data, size_t size) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out(size * 2, '0');
  for (size_t i = 0; i < size; ++i) {
    // High nibble first, so the byte 0xAF becomes "af".
    out[2 * i] = kDigits[data[i] >> 4];
    out[2 * i + 1] = kDigits[data[i] & 15];
  }
  return out;
}

void fillRandom(unsigned char* data, size_t size) {
  if (RAND_bytes(data, static_cast<int>(size)) != 1) {
    throw std::runtime_error("no randomness available");
  }
}

std::string randomFrom(std::string_view alphabet, size_t length) {
  std::string out;
  out.reserve(length);
  unsigned char bytes[64];
  // Rejection sampling keeps every symbol equally likely.
  const unsigned limit = 256 - 256 % alphabet.size();
  while (out.size() < length) {
    fillRandom(bytes, sizeof bytes);
    for (unsigned char b : bytes) {
      // With 62 symbols limit is 248, so bytes 248 to 255 are dropped; kept, they would favour the
      // first eight symbols. With ten digits limit is 250. The length check discards what is left
      // of the last batch.
      if (b < limit && out.size() < length) out.push_back(alphabet[b % alphabet.size()]);
    }
  }
  return out;
}
}  // namespace

std::string randomHex(size_t bytes) {
  std::vector<unsigned char> raw(bytes);
  fillRandom(raw.data(), raw.size());
  return toHex(raw.data(), raw.size());
}

std::string randomToken(size_t length) {
  return randomFrom("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", length);
}

std::string randomDigits(size_t length) {
  return randomFrom("0123456789", length);
}

std::string sha256Hex(std::string_view text) {
  unsigned char digest[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(text.data()), text.size(), digest);
  return toHex(digest, sizeof digest);
}

std::string base64Encode(std::string_view bytes) {
  // Four characters for every three bytes begun, plus one for the NUL that EVP_EncodeBlock writes;
  // the resize below cuts it off. Five bytes need 4 * 2 + 1 = 9.
  std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
  int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                          reinterpret_cast<const unsigned char*>(bytes.data()),
                          static_cast<int>(bytes.size()));
  out.resize(static_cast<size_t>(n));
  return out;
}

std::string hmacSha256Hex(std::string_view key, std::string_view text) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()),
       reinterpret_cast<const unsigned char*>(text.data()), text.size(), digest, &size);
  return toHex(digest, size);
}

std::string blobidFor(std::string_view key, std::string_view fbid) {
  // The prefix is part of the hashed text, so the result differs from a plain HMAC of the same
  // fbid under this key.
  return hmacSha256Hex(key, std::string("blobid:") + std::string(fbid));
}

std::string secretKey(const std::filesystem::path& file) {
  {
    std::ifstream in(file);
    std::string key;
    // randomHex(32) gives 64 characters; a file holding a first word of any other length is
    // replaced by a new key, which changes every blobidFor result.
    if (in >> key && key.size() == 64) return key;
  }
  const std::string key = randomHex(32);
  const auto temp = file.string() + ".part";
  int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) throw std::runtime_error("cannot write " + file.string());
  const std::string line = key + "\n";
  const bool written = ::write(fd, line.data(), line.size()) == ssize_t(line.size());
  ::fsync(fd);
  ::close(fd);
  if (!written) throw std::runtime_error("cannot write " + file.string());
  // The key gets its final name only after the whole line was written, so a failed write leaves
  // `file` as it was.
  std::filesystem::rename(temp, file);
  return key;
}

bool constantTimeEquals(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  return CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

std::optional<int64_t> parseId(std::string_view text) {
  // Eighteen digits always fit in int64_t, so from_chars cannot overflow and parseInt can negate
  // the result.
  if (text.empty() || text.size() > 18) return std::nullopt;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
  }
  int64_t value = 0;
  std::from_chars(text.data(), text.data() + text.size(), value);
  return value;
}

std::optional<int64_t> parseInt(std::string_view text) {
  if (!text.empty() && text.front() == '-') {
    // parseId refuses a second sign, so "--5" and a lone "-" give nothing.
    auto magnitude = parseId(text.substr(1));
    if (!magnitude) return std::nullopt;
    return -*magnitude;
  }
  return parseId(text);
}

std::string regexEscape(const std::string& text) {
  static const std::regex kSpecial(R"([.^$|()\[\]{}*+?\\])");
  // `$&` stands for the matched character: "a.b" becomes "a\.b".
  return std::regex_replace(text, kSpecial, R"(\$&)");
}

int64_t nowSeconds() {
  return std::chrono::duration_cast<std::chrono::seconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

}  // namespace quillora::server
