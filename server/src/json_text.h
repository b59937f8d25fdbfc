// JSON text written straight into a string, for the replies that are asked for most often
// (a tree of nlohmann::json objects costs several times the database query there).
#pragma once

#include <charconv>
#include <cstdint>
#include <string>
#include <string_view>

namespace quillora::server {

// Appends s as a JSON string literal. s must be valid UTF-8 (input is cleaned on the way in).
void appendJsonString(std::string& out, std::string_view s);

// Valid UTF-8 for text that came from outside: invalid bytes become U+FFFD.
std::string cleanUtf8(const std::string& text);

class JsonObjectWriter {
 public:
  explicit JsonObjectWriter(std::string& out) : out_(out) { out_ += '{'; }
  ~JsonObjectWriter() { out_ += '}'; }
  JsonObjectWriter& text(std::string_view key, std::string_view value) {
    keyOf(key);
    appendJsonString(out_, value);
    return *this;
  }
  JsonObjectWriter& textOf(std::string_view key, int64_t value) {
    keyOf(key);
    char digits[24];
    auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    out_ += '"';
    out_.append(digits, end);
    out_ += '"';
    return *this;
  }
  // Starts a nested value; the caller writes it next.
  std::string& raw(std::string_view key) {
    keyOf(key);
    return out_;
  }

 private:
  void keyOf(std::string_view key) {
    if (!first_) out_ += ',';
    first_ = false;
    out_ += '"';
    out_ += key;
    out_ += "\":";
  }
  std::string& out_;
  bool first_ = true;
};

}  // namespace quillora::server
