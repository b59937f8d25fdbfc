/*
 * Wraps plain handlers as deferred ones, so every route is stored and run the same way. Looking up
 * a body rule and dispatching share one search, so the limit applied before reading belongs to the
 * route that later runs. Routes are only read during both.
 */
#include "router.h"

#include <string_view>

namespace quillora::http {

namespace {
// If the handler throws, `done` has not been called yet, so the caller can still reply.
DeferredHandler atOnce(Handler handler) {
  return [handler = std::move(handler)](const Request& req, Done done) {
    Response res;
    handler(req, res);
    done(std::move(res));
  };
}
}  // namespace

void Router::add(const char* method, const std::string& pattern, DeferredHandler handler,
                 BodyRule body) {
  auto literal = pattern.find_first_of(".[]()*+?{}|^$\\");
  // A quantifier makes the character before it optional too.
  if (literal != std::string::npos && literal > 0 &&
      std::string_view("*+?{").find(pattern[literal]) != std::string_view::npos) {
    // "/games?" gives "/game", so the path "/game" still reaches the regex.
    --literal;
  }
  routes_.push_back(
      {method, pattern.substr(0, literal), std::regex(pattern), std::move(handler), body});
}

void Router::get(const std::string& pattern, Handler handler) {
  add("GET", pattern, atOnce(std::move(handler)));
}

void Router::post(const std::string& pattern, Handler handler, BodyRule body) {
  add("POST", pattern, atOnce(std::move(handler)), body);
}

void Router::put(const std::string& pattern, Handler handler) {
  add("PUT", pattern, atOnce(std::move(handler)));
}

void Router::getDeferred(const std::string& pattern, DeferredHandler handler) {
  add("GET", pattern, std::move(handler));
}

const Router::Route* Router::find(const std::string& method, const std::string& path,
                                  std::smatch& m) const {
  for (const auto& route : routes_) {
    if (route.method != method || !path.starts_with(route.prefix)) continue;
    // The whole path must match; `m` keeps iterators into `path`, which must stay unchanged while
    // the groups are read.
    if (std::regex_match(path, m, route.pattern)) return &route;
  }
  return nullptr;
}

BodyRule Router::bodyRule(const std::string& method, const std::string& path) const {
  std::smatch m;
  const auto* route = find(method, path, m);
  return route ? route->body : BodyRule{};
}

void Router::dispatch(Request& req, Done done) const {
  if (const auto* route = find(req.method, req.path, req.matches)) {
    route->handler(req, std::move(done));
    return;
  }
  Response res;
  // Set before the fallback runs, which may replace it.
  res.status = 404;
  if (fallback_) fallback_(req, res);
  done(std::move(res));
}

}  // namespace quillora::http
