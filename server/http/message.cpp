/*
 * Holds the parsing and lookup behind HTTP requests and responses: headers, query and form fields,
 * percent coding and multipart bodies. A Request parses its multipart body when a part is first
 * asked for and keeps the result. parseQuery and parseMultipart copy what they find, so their
 * results do not depend on the text they were given. boundsProblem estimates the size of a body by
 * counting separators or brackets, without building any of it.
 */
#include "message.h"

#include <strings.h>
#include <algorithm>
#include <cctype>

namespace quillora::http {

namespace {
// Gives -1 for anything but a hex digit, which percentDecode uses to leave a broken escape as it
// stands.
int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

bool startsWithCaseless(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() &&
         strncasecmp(text.data(), prefix.data(), prefix.size()) == 0;
}

// The value of `name=` in a header's parameters (`; name="value"`), unquoted.
std::string headerParameter(std::string_view header, std::string_view name) {
  size_t at = 0;
  while ((at = header.find(';', at)) != std::string_view::npos) {
    // The increment steps past this semicolon, so the next search moves on when the parameter is
    // not the one wanted.
    auto rest = trim(header.substr(++at));
    // The '=' must follow the name directly, so a search for "name" does not take "names=x".
    if (!startsWithCaseless(rest, name) || rest.size() <= name.size() || rest[name.size()] != '=')
      continue;
    rest.remove_prefix(name.size() + 1);
    if (!rest.empty() && rest.front() == '"') {
      auto end = rest.find('"', 1);
      // The text starts at 1, so end - 1 is its length. Without a closing quote, the rest of the
      // header is taken.
      return std::string(rest.substr(1, end == std::string_view::npos ? end : end - 1));
    }
    return std::string(trim(rest.substr(0, rest.find(';'))));
  }
  return {};
}
}  // namespace

bool Caseless::operator()(const std::string& a, const std::string& b) const {
  return strcasecmp(a.c_str(), b.c_str()) < 0;
}

// An absent header and an empty one both give an empty string.
std::string Request::header(const std::string& name) const {
  auto it = headers.find(name);
  return it == headers.end() ? std::string() : it->second;
}

std::string Request::param(const std::string& name) const {
  auto it = params.find(name);
  return it == params.end() ? std::string() : it->second;
}

bool Request::isMultipart() const {
  return startsWithCaseless(header("Content-Type"), "multipart/form-data");
}

const std::multimap<std::string, Part>& Request::parts() const {
  // Parsed once: a change to the body or Content-Type after the first call is not seen. A body
  // that is not multipart or fails to parse is kept as an empty map, so it is not parsed again.
  if (!parts_) {
    parts_ = isMultipart() ? parseMultipart(body, header("Content-Type")) : std::nullopt;
    if (!parts_) parts_.emplace();
  }
  return *parts_;
}

// The pointer leads into the map kept by parts(), so it must not outlive the request. Null means
// no part has that name.
const Part* Request::part(const std::string& name) const {
  auto it = parts().find(name);
  return it == parts().end() ? nullptr : &it->second;
}

void Response::setContent(std::string content, const std::string& contentType) {
  body = std::move(content);
  setHeader("Content-Type", contentType);
}

void Response::setHeader(const std::string& name, const std::string& value) {
  // Emplace alone would leave an old value in place, so setting a header twice needs the erase.
  headers.erase(name);
  headers.emplace(name, value);
}

std::string Response::header(const std::string& name) const {
  auto it = headers.find(name);
  return it == headers.end() ? std::string() : it->second;
}

std::string percentDecode(std::string_view text, bool plusIsSpace) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    // An escape needs two characters after the '%'. A cut-off "%4" or a wrong "%zz" is copied as
    // it is.
    if (c == '%' && i + 2 < text.size()) {
      const int hi = hexValue(text[i + 1]), lo = hexValue(text[i + 2]);
      if (hi >= 0 && lo >= 0) {
        out += static_cast<char>(hi * 16 + lo);
        i += 2;
        continue;
      }
    }
    out += plusIsSpace && c == '+' ? ' ' : c;
  }
  return out;
}

std::string percentEncode(std::string_view text) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string out;
  // Unsigned, so that bytes from 0x80 up index kDigits within 0 to 15. A slash is encoded too
  // ("%2F"), so this suits one component, not a whole path.
  for (unsigned char c : text) {
    if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kDigits[c >> 4];
      out += kDigits[c & 15];
    }
  }
  return out;
}

Params parseQuery(std::string_view text) {
  Params params;
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = std::min(text.find('&', start), text.size());
    auto pair = text.substr(start, end - start);
    if (!pair.empty()) {
      auto eq = pair.find('=');
      // Split before decoding, so an encoded '&' or '=' stays part of its value: "a=1&b&c=x%26y"
      // gives a = "1", b = "" and c = "x&y".
      params.emplace(
          percentDecode(pair.substr(0, eq), true),
          eq == std::string_view::npos ? std::string() : percentDecode(pair.substr(eq + 1), true));
    }
    start = end + 1;
  }
  return params;
}

std::string boundsProblem(std::string_view contentType, std::string_view body,
                          const BodyBounds& bounds) {
  if (startsWithCaseless(contentType, "application/x-www-form-urlencoded")) {
    // Fields number one more than the ampersands, hence >=: with a bound of 100, 100 ampersands
    // already mean 101 fields. Empty fields count too.
    if (static_cast<size_t>(std::count(body.begin(), body.end(), '&')) >= bounds.pairs) {
      return "a form of more than " + std::to_string(bounds.pairs) + " fields";
    }
    return "";
  }
  if (startsWithCaseless(contentType, "multipart/form-data")) {
    const std::string boundary = headerParameter(contentType, "boundary");
    if (boundary.empty()) return "";  // it does not parse: the route says so
    const std::string delimiter = "--" + boundary;
    size_t delimiters = 0;
    for (size_t at = body.find(delimiter); at != std::string_view::npos;
         at = body.find(delimiter, at + delimiter.size())) {
      // A body of n parts has n + 1 delimiters, the last one closing it: with a bound of 2, the
      // fourth delimiter is refused.
      if (++delimiters > bounds.parts + 1) {
        return "a multipart body of more than " + std::to_string(bounds.parts) + " parts";
      }
    }
    return "";
  }
  // Any other content type is scanned as JSON. Brackets inside strings do not count towards the
  // depth.
  size_t depth = 0;
  bool inString = false;
  for (size_t i = 0; i < body.size(); ++i) {
    const char c = body[i];
    if (inString) {
      if (c == '\\') {
        // Skips the escaped character, so \" does not end the string.
        ++i;
      } else if (c == '"') {
        inString = false;
      }
    } else if (c == '"') {
      inString = true;
    } else if (c == '[' || c == '{') {
      if (++depth > bounds.depth) {
        return "JSON nested more than " + std::to_string(bounds.depth) + " deep";
      }
    } else if ((c == ']' || c == '}') && depth > 0) {
      // The depth is unsigned: the test above keeps a stray closing bracket from wrapping it round
      // to a huge number.
      --depth;
    }
  }
  return "";
}

std::optional<std::multimap<std::string, Part>> parseMultipart(std::string_view body,
                                                               std::string_view contentType) {
  const std::string boundary = headerParameter(contentType, "boundary");
  if (boundary.empty() || boundary.size() > 200) return std::nullopt;
  const std::string delimiter = "--" + boundary;
  std::multimap<std::string, Part> parts;
  size_t at = body.find(delimiter);
  if (at == std::string_view::npos) return std::nullopt;
  for (;;) {
    // Each round begins with at on the first character of a delimiter.
    at += delimiter.size();
    if (body.substr(at, 2) == "--") return parts;  // the closing delimiter
    if (body.substr(at, 2) != "\r\n") return std::nullopt;
    at += 2;
    const size_t headersEnd = body.find("\r\n\r\n", at);
    if (headersEnd == std::string_view::npos) return std::nullopt;
    std::string name;
    Part part;
    for (size_t line = at; line < headersEnd;) {
      size_t eol = std::min(body.find("\r\n", line), headersEnd);
      auto text = body.substr(line, eol - line);
      if (startsWithCaseless(text, "Content-Disposition:")) {
        name = headerParameter(text, "name");
        part.filename = headerParameter(text, "filename");
      } else if (startsWithCaseless(text, "Content-Type:")) {
        // 13 is the length of "Content-Type:".
        part.contentType = std::string(trim(text.substr(13)));
      }
      line = eol + 2;
    }
    const size_t contentStart = headersEnd + 4;
    // The line break before a delimiter belongs to the delimiter, so it is not part of the
    // content, while earlier line breaks are kept.
    const size_t next = body.find("\r\n" + delimiter, contentStart);
    // One part without a name or a following delimiter fails the whole body; the parts already
    // read are not returned.
    if (next == std::string_view::npos || name.empty()) return std::nullopt;
    part.content = std::string(body.substr(contentStart, next - contentStart));
    parts.emplace(std::move(name), std::move(part));
    // Steps over the line break to the delimiter itself, where the next round expects to start.
    at = next + 2;
  }
}

}  // namespace quillora::http
