// A request as the server's routes see it: the first line is the request target (a path and a
// query, as sent), the rest a form body. The path is decoded and routed over patterns of the shapes
// the server mounts, the query and the form are decoded, and the ids in them read; the body's
// shape is checked as the core checks it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "http/message.h"
#include "http/router.h"
#include "http/server.h"
#include "util.h"

namespace {

namespace http = quillora::http;
namespace qs = quillora::server;

// A path's id as the routes read it: plain digits, or none.
void readIds(const http::Request& req, http::Response&) {
  for (std::size_t group = 1; group < req.matches.size(); ++group) {
    const std::string text = req.matches[group].str();
    if (auto id = qs::parseId(text)) {
      if (*id < 0 || text.empty() || text.size() > 18) std::abort();
    }
    (void)qs::parseInt(text);
  }
}

const http::Router& router() {
  static const http::Router routes = [] {
    http::Router r;
    const std::string api = "/api/v1/";
    for (const char* pattern :
         {"players/findbyfb/([^/]+)", "players/knownplayer/([^/]+)/([^/]+)", "usercontents/?",
          "usercontents/gallery/([^/]+)", "usercontents/([^/]+)/([^/]+)", "gamesessions/?",
          "gamesessions/fetch/([^/]+)", "inventories/([^/]+)/([^/]+)/([^/]+)", "checkconnection/?",
          "uploads/.*"}) {
      r.get(api + pattern, readIds);
      r.post(api + pattern, readIds);
    }
    // The stand-ins' routes: their prefix taken as it is, then anything.
    r.get(qs::regexEscape("/graph/v2.8/") + "(.*)", readIds);
    r.get(qs::regexEscape("/push/") + "poll/?", readIds);
    return r;
  }();
  return routes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::size_t eol = input.find('\n');
  const std::string_view target = input.substr(0, eol);
  const std::string_view body = eol == std::string_view::npos ? "" : input.substr(eol + 1);
  // The server reads no longer a request header, so no longer a target reaches the routes (and
  // the regular expressions they match with take stack in proportion to the path).
  if (target.size() > http::Limits{}.headerBytes) return 0;

  http::Request req;
  req.method = size % 2 ? "POST" : "GET";
  const auto query = target.find('?');
  req.path = http::percentDecode(target.substr(0, query), false);
  if (query != std::string_view::npos) req.params = http::parseQuery(target.substr(query + 1));
  req.body = std::string(body);
  (void)router().bodyRule(req.method, req.path);
  router().dispatch(req, [](http::Response) {});
  // The body's shape, as the core checks it before a route sees the body, under each kind.
  for (const char* type : {"application/x-www-form-urlencoded", "multipart/form-data; boundary=b",
                           "application/json"}) {
    (void)http::boundsProblem(type, body);
  }

  const auto form = http::parseQuery(body);
  for (const auto& [name, value] : form) {
    (void)qs::parseId(value);
    if (http::percentDecode(http::percentEncode(value), false) != value) std::abort();
  }
  if (http::percentDecode(http::percentEncode(body), true) != body) std::abort();
  return 0;
}
