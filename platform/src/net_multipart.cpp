/*
 * Builds multipart/form-data bodies with their matching header, and percent-encodes single values.
 * A form gathers its parts in one growing string, each opened by the same boundary. body() appends
 * the closing boundary to a copy, so parts can still be added afterwards. headers() announces that
 * boundary, so both must come from the same form.
 */
#include <fstream>
#include <random>
#include <sstream>

#include "platform/net.h"

namespace platform {

namespace {

std::string randomBoundary() {
  std::random_device device;
  std::uniform_int_distribution<int> digit(0, 15);
  std::string boundary = "----QuilloraFormBoundary";
  // 32 hex digits carry 128 bits, which makes a clash with the content very unlikely; the content
  // itself is not searched.
  for (int i = 0; i < 32; ++i) boundary += "0123456789abcdef"[digit(device)];
  return boundary;
}

// Names go inside a quoted header parameter: quotes and line breaks are percent-escaped, as
// browsers do, so a name can never end the header early.
std::string quoted(const std::string& text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '"')
      out += "%22";
    else if (c == '\r')
      out += "%0D";
    else if (c == '\n')
      out += "%0A";
    else
      out += c;
  }
  return out + "\"";
}

}  // namespace

MultipartForm::MultipartForm(std::string boundary)
    : boundary_(boundary.empty() ? randomBoundary() : std::move(boundary)) {}

bool MultipartForm::addFile(const std::string& name, const std::string& path,
                            const std::string& contentType, const std::string& fileName) {
  // The file is read in full before parts_ changes, so a failure leaves the form as it was.
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream data;
  data << in.rdbuf();
  if (in.bad()) return false;
  parts_ += "--" + boundary_ + "\r\n";
  parts_ += "Content-Disposition: form-data; name=" + quoted(name) +
            "; filename=" + quoted(fileName) + "\r\n";
  parts_ += "Content-Type: " + contentType + "\r\n\r\n";
  parts_ += std::move(data).str();
  parts_ += "\r\n";
  return true;
}

void MultipartForm::addField(const std::string& name, const std::string& value) {
  parts_ += "--" + boundary_ + "\r\n";
  parts_ += "Content-Disposition: form-data; name=" + quoted(name) + "\r\n\r\n";
  // Values go in unescaped, since the next boundary marks where they end.
  parts_ += value;
  parts_ += "\r\n";
}

void MultipartForm::addField(const std::string& name, long long value) {
  addField(name, std::to_string(value));
}

std::string MultipartForm::body() const {
  return parts_ + "--" + boundary_ + "--\r\n";
}

Headers MultipartForm::headers() const {
  return {{"Content-Type", "multipart/form-data; boundary=" + boundary_}};
}

std::string formEncode(const std::string& value) {
  static constexpr char hex[] = "0123456789ABCDEF";
  std::string out;
  // At worst each byte becomes three characters, so one allocation is enough.
  out.reserve(value.size() * 3);
  // Unsigned matters: a negative char would index outside the hex table. Byte 0xC3 becomes "%C3",
  // and a space "%20" rather than "+".
  for (unsigned char c : value) {
    bool unreserved = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                      c == '-' || c == '.' || c == '_' || c == '~';
    if (unreserved) {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

}  // namespace platform
