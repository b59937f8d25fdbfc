// Routes: a method and a pattern over the decoded path, tried in the order they were added.
// A handler answers at once; a deferred handler answers later, from any thread (long-polls),
// so a waiting request holds no thread. A route says how large a body it takes: a small form,
// unless it takes uploads.
#pragma once

#include <cstddef>
#include <functional>
#include <regex>
#include <string>
#include <vector>

#include "message.h"

namespace quillora::http {

using Handler = std::function<void(const Request&, Response&)>;
// Called exactly once with the reply.
using Done = std::function<void(Response)>;
using DeferredHandler = std::function<void(const Request&, Done)>;

// The body every route takes unless it says otherwise: the game's forms are a few fields.
inline constexpr size_t kFormBytes = 64 * 1024;

// What a route's request body may be. An upload route's requests run on the core's upload lane,
// threads of their own, so that a burst of pictures never holds up the other routes.
struct BodyRule {
  size_t bytes = kFormBytes;
  bool upload = false;
};

class Router {
 public:
  void get(const std::string& pattern, Handler handler);
  void post(const std::string& pattern, Handler handler, BodyRule body = {});
  void put(const std::string& pattern, Handler handler);
  void getDeferred(const std::string& pattern, DeferredHandler handler);

  // The body rule of the route that would answer: read before the body is (a form's when no
  // route matches).
  BodyRule bodyRule(const std::string& method, const std::string& path) const;

  // Answers a request that no route matched (by default a bare 404).
  void setFallback(Handler handler) { fallback_ = std::move(handler); }

  // Runs the matching route, or the fallback; `req` must outlive the call of `done`.
  void dispatch(Request& req, Done done) const;

 private:
  struct Route {
    std::string method;
    std::string prefix;  // the pattern's literal start: most routes are passed over by it alone
    std::regex pattern;
    DeferredHandler handler;
    BodyRule body;
  };
  void add(const char* method, const std::string& pattern, DeferredHandler handler,
           BodyRule body = {});
  const Route* find(const std::string& method, const std::string& path, std::smatch& m) const;

  std::vector<Route> routes_;
  Handler fallback_;
};

}  // namespace quillora::http
