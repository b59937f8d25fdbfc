// The request and the reply as the routes see them: plain values, whatever carries them. The
// routes, the stand-ins and their tests know only these, so the network core under them can
// change without them.
#pragma once

#include <map>
#include <optional>
#include <regex>
#include <string>
#include <string_view>

namespace quillora::http {

// Header names compare without regard to case, as HTTP says.
struct Caseless {
  bool operator()(const std::string& a, const std::string& b) const;
};
using Headers = std::multimap<std::string, std::string, Caseless>;
using Params = std::multimap<std::string, std::string>;

// One part of a multipart/form-data body.
struct Part {
  std::string filename, contentType, content;
};

struct Request {
  std::string method;  // "GET", "POST", ...
  std::string path;    // percent-decoded, without the query
  Params params;       // the query's fields, decoded
  Headers headers;
  std::string body;
  std::string remoteAddress;
  std::smatch matches;  // the route pattern's groups, over `path`

  std::string header(const std::string& name) const;
  bool hasParam(const std::string& name) const { return params.contains(name); }
  std::string param(const std::string& name) const;

  // Parts of a multipart/form-data body, by field name; empty for any other body.
  bool isMultipart() const;
  const std::multimap<std::string, Part>& parts() const;
  const Part* part(const std::string& name) const;

 private:
  mutable std::optional<std::multimap<std::string, Part>> parts_;
};

struct Response {
  int status = 200;
  Headers headers;
  std::string body;

  void setContent(std::string content, const std::string& contentType);
  void setHeader(const std::string& name, const std::string& value);
  std::string header(const std::string& name) const;
};

// "%41+b" -> "A b" when `plusIsSpace` (form and query text), "A+b" otherwise (paths).
std::string percentDecode(std::string_view text, bool plusIsSpace);
std::string percentEncode(std::string_view text);
// name=value&... as in a query or an application/x-www-form-urlencoded body.
Params parseQuery(std::string_view text);

// What a body may hold, whatever its size: the game's forms have a dozen fields, its uploads a
// file and a few fields, the stand-ins' JSON a level or two.
struct BodyBounds {
  size_t pairs = 256;  // fields of a form
  size_t parts = 32;   // parts of a multipart body
  size_t depth = 32;   // arrays and objects inside each other, in any other body
};
// Why a body goes beyond its bounds ("" when it does not), found in one pass over its bytes that
// allocates nothing: checked before any route parses it. A body that is neither a form nor
// multipart is taken as the JSON it may be.
std::string boundsProblem(std::string_view contentType, std::string_view body,
                          const BodyBounds& bounds = {});

// The parts of a multipart/form-data body (RFC 7578); nothing when it does not parse.
std::optional<std::multimap<std::string, Part>> parseMultipart(std::string_view body,
                                                               std::string_view contentType);

}  // namespace quillora::http
