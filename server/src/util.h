// Small helpers shared by the server modules: randomness, hashing, ids, route patterns (and the
// log, in log.h).
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "log.h"

namespace quillora::server {

// Lower-case hex of `bytes` random bytes from the OS's CSPRNG.
std::string randomHex(size_t bytes);
// `length` letters and digits, or digits only, every symbol equally likely; for the stand-ins'
// tokens and Facebook-like ids.
std::string randomToken(size_t length);
std::string randomDigits(size_t length);

// Hex SHA-256 of a text; used to keep tokens without keeping the tokens themselves.
std::string sha256Hex(std::string_view text);

std::string base64Encode(std::string_view bytes);

// Hex HMAC-SHA256 of `text` under `key`.
std::string hmacSha256Hex(std::string_view key, std::string_view text);
// A player's blobid: made from their Facebook id under the data dir's key, so that the tables
// need to keep only its hash and a second sign-in gives the same one back.
std::string blobidFor(std::string_view key, std::string_view fbid);
// The key kept in `file` (readable by this user only), made on first use.
std::string secretKey(const std::filesystem::path& file);

// Compares secrets without leaking where they differ through timing.
bool constantTimeEquals(std::string_view a, std::string_view b);

// A database id from outside text: plain decimal digits only, no sign, no spaces.
std::optional<int64_t> parseId(std::string_view text);

// A whole number (optionally negative) from outside text.
std::optional<int64_t> parseInt(std::string_view text);

// `text` with the characters std::regex treats as special escaped, for a route matching it as is.
std::string regexEscape(const std::string& text);

// Seconds since 1970, as the tables keep times.
int64_t nowSeconds();

}  // namespace quillora::server
