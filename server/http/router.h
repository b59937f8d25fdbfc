// Routes: a method and a pattern over the decoded path, tried in the order they were added.
// A handler answers at once; a deferred handler answers later, from any thread (long-polls),
// so a waiting request holds no thread.
#pragma once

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

class Router {
 public:
  void get(const std::string& pattern, Handler handler);
  void post(const std::string& pattern, Handler handler);
  void put(const std::string& pattern, Handler handler);
  void getDeferred(const std::string& pattern, DeferredHandler handler);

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
  };
  void add(const char* method, const std::string& pattern, DeferredHandler handler);

  std::vector<Route> routes_;
  Handler fallback_;
};

}  // namespace quillora::http
