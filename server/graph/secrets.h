// Random tokens and secret comparison for the stand-ins.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace quillora::standin {

// Letters and digits from the system's cryptographic generator.
std::string randomToken(std::size_t length);
std::string randomDigits(std::size_t length);

// Lower-case hex SHA-256, for looking tokens up without comparing them byte by byte.
std::string sha256Hex(std::string_view text);

// Constant time for equal lengths, so a guess learns nothing from timing.
bool sameSecret(std::string_view given, std::string_view expected);

}  // namespace quillora::standin
