// The network through the browser's fetch: the page's own origin serves the API, so nothing is
// cross-origin. Requests start at once; library_quillora.js queues what finished, and wait()
// runs the listeners inside the engine's turn, as the curl network does on the desktop.
//
// The same bounds as there: the whole request's time-out, a time-out for reaching the server
// (until the reply's headers come), the most reply body taken (counted as it arrives, after
// the browser undid any content encoding), and downloads that leave no file unless whole.
#include <cstdlib>
#include <deque>
#include <map>

#include <nlohmann/json.hpp>

#include "platform/net.h"
#include "src/backend.h"
#include "src/files_atomic.h"

extern "C" {
// Hands requests to the page as browser fetches and turns what comes back into responses for their
// listeners. start() checks a request, keeps it in requests_ under a new id and passes it on;
// wait() collects finished replies into ready_, moves them to running_ and calls the listeners
// from there. A refused request goes straight to ready_, so its listener also runs in wait() and
// not inside start(). Until its listener is called or it is cancelled, a request sits in one of
// these three containers, which is what cancel() and the pending counts rely on.
void quillora_fetch_start(int id, const char* method, const char* url, const char* headers,
                          const char* body, int bodyLength, int hasBody, double timeoutMs,
                          double connectMs, double maxBytes);
void quillora_fetch_cancel(int id);
// Returns the id of a finished request, or 0 when there is none, and fills five ints: status, body
// address, body length, headers address and error address. The three buffers then belong to the
// caller.
int quillora_fetch_next(int* out);
}

namespace platform {
namespace {

constexpr double kConnectTimeoutMs = 30000;

// A line break inside a header would end its line and begin another header.
bool hasLineBreak(const std::string& s) {
  return s.find_first_of("\r\n") != std::string::npos;
}

// The blank case returns early because substr() throws when given npos as its start. For "  a b "
// the first kept index is 2 and the last 4, so 3 characters remain.
std::string trim(const std::string& s) {
  const auto begin = s.find_first_not_of(" \t");
  if (begin == std::string::npos) return "";
  return s.substr(begin, s.find_last_not_of(" \t") - begin + 1);
}

// "name: value" lines, names already in lower case.
Headers parseHeaders(const char* text) {
  Headers headers;
  std::string all(text);
  std::size_t at = 0;
  while (at < all.size()) {
    std::size_t end = all.find('\n', at);
    if (end == std::string::npos) end = all.size();
    const std::string line = all.substr(at, end - at);
    // Splits at the first colon only, so "x: 10:30" keeps "10:30" whole. Lines without a colon are
    // skipped.
    if (const auto colon = line.find(':'); colon != std::string::npos)
      headers[trim(line.substr(0, colon))] = trim(line.substr(colon + 1));
    at = end + 1;
  }
  return headers;
}

class FetchNetwork final : public Network {
 public:
  explicit FetchNetwork(const Files& files) : files_(files) {}

  // Stops what the page still runs; listeners of unfinished requests are not called.
  ~FetchNetwork() override {
    for (const auto& [id, request] : requests_) quillora_fetch_cancel(static_cast<int>(id));
  }

  // The listener of a cancelled request is not called. If the page has already queued the reply,
  // collect() later finds no request for it and only frees its buffers.
  void cancel(RequestId id) override {
    if (requests_.erase(id)) quillora_fetch_cancel(static_cast<int>(id));
    auto same = [id](const Finished& f) { return f.response.id == id; };
    std::erase_if(ready_, same);
    std::erase_if(running_, same);  // a listener that runs now may cancel one after it
  }

  // The browser never lets the page sleep here: whatever finished is taken, and the listeners
  // run.
  void wait(int, const std::vector<int>&) override {
    int out[5];
    while (const int id = quillora_fetch_next(out)) {
      collect(id, out[0], reinterpret_cast<char*>(out[1]), static_cast<std::size_t>(out[2]),
              reinterpret_cast<char*>(out[3]), reinterpret_cast<char*>(out[4]));
    }
    // Works on a separate queue: a listener may start a request that is refused at once, and its
    // failure then waits in ready_ for the next wait() instead of prolonging this loop.
    running_ = std::move(ready_);
    // A moved-from deque has no promised content, so it is emptied explicitly.
    ready_.clear();
    while (!running_.empty()) {
      // Taken out of the queue before the call, so a listener that cancels requests can change
      // running_ without destroying the entry in use.
      Finished f = std::move(running_.front());
      running_.pop_front();
      if (f.listener) f.listener(f.response);
    }
  }

  void wakeup() override {}

  // Counts replies whose listeners have still to run; the one whose listener is running now has
  // left the queue and is not counted.
  std::size_t pending() const override {
    return requests_.size() + ready_.size() + running_.size();
  }

  // Matches any part of the address, so an empty `addressPart` counts every request.
  std::size_t pendingTo(std::string_view addressPart) const override {
    std::size_t n = 0;
    for (const auto& [id, request] : requests_)
      n += request.url.find(addressPart) != std::string::npos;
    for (const auto* finished : {&ready_, &running_})
      for (const auto& f : *finished) n += f.response.url.find(addressPart) != std::string::npos;
    return n;
  }

 private:
  // What collect() needs once the reply is there, since the page returns only the id and the reply
  // itself.
  struct Request {
    std::string url;
    Listener listener;
    bool isDownload = false;
    std::string fileName;
    Folder folder = Folder::Temporary;
    std::size_t maxBytes = kDefaultMaxReplyBytes;
  };
  struct Finished {
    Response response;
    Listener listener;
  };

  RequestId start(const std::string& url, const std::string& method, Listener listener,
                  const RequestParams& params, bool isDownload) override {
    // A refused request uses up an id too, so the caller can cancel it like any other.
    const RequestId id = nextId_++;
    Request request{url,           std::move(listener), isDownload, params.fileName,
                    params.folder, params.maxBytes};
    if (std::string problem = check(method, params, isDownload); !problem.empty()) {
      ready_.push_back({failure(id, url, problem), std::move(request.listener)});
      return id;
    }
    nlohmann::json headers = nlohmann::json::object();
    for (const auto& [name, value] : params.headers) headers[name] = value;
    const std::string headerText = headers.dump();
    // An absent body and an empty one both become "" here; the hasBody argument below tells them
    // apart.
    const std::string body = params.body.value_or("");
    requests_.emplace(id, std::move(request));
    // The pointers lead into local strings that end with this call, so the page can't keep them
    // for later. Time-outs go from seconds to milliseconds and are at least 1: 0.0002 s would be
    // 0.2 and becomes 1, apart from the 0 passed when no whole-request time-out is set.
    quillora_fetch_start(static_cast<int>(id), method.c_str(), url.c_str(), headerText.c_str(),
                         body.data(), static_cast<int>(body.size()), params.body ? 1 : 0,
                         params.timeoutSeconds ? std::max(1.0, *params.timeoutSeconds * 1000) : 0,
                         params.connectTimeoutSeconds
                             ? std::max(1.0, *params.connectTimeoutSeconds * 1000)
                             : kConnectTimeoutMs,
                         static_cast<double>(params.maxBytes));
    return id;
  }

  // Returns the reason for a refusal, or an empty string when the request may start. Methods must
  // be in capitals, so "get" is refused.
  std::string check(const std::string& method, const RequestParams& params, bool isDownload) const {
    if (method.empty() ||
        method.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ") != std::string::npos)
      return "the method is not allowed";
    if (isDownload && !files_.path(params.fileName, params.folder))
      return "the download's file name is not allowed";
    for (const auto& [name, value] : params.headers) {
      if (name.empty() || hasLineBreak(name) || hasLineBreak(value) ||
          name.find(':') != std::string::npos)
        return "a header name or value is not allowed";
    }
    return "";
  }

  static Response failure(RequestId id, const std::string& url, const std::string& message) {
    Response r;
    r.id = id;
    r.url = url;
    r.isError = true;
    r.errorMessage = message;
    return r;
  }

  // Takes one reply from the page (and frees what it copied into memory).
  void collect(RequestId id, int status, char* body, std::size_t length, char* headers,
               char* error) {
    auto it = requests_.find(id);
    // A request cancelled in the meantime is no longer here; its reply is dropped, but the buffers
    // below must still be freed.
    if (it != requests_.end()) {
      Request request = std::move(it->second);
      requests_.erase(it);
      Response r = status < 0 ? failure(id, request.url, error) : Response{};
      if (status >= 0) {
        r.id = id;
        r.url = request.url;
        r.status = status;
        r.headers = parseHeaders(headers);
        // The failure replaces the whole response, so the status and headers set above are lost
        // with the body.
        if (length > request.maxBytes) {
          r = failure(id, request.url, "the reply is too large");
        } else if (!request.isDownload) {
          // Copies by length, so zero bytes in the body survive.
          r.body.assign(body, length);
        } else if (status < 400) {
          // Reached only for a status below 400. A download answered with 404 writes no file, and
          // its body is not passed on; the listener has the status to go by.
          const auto target = files_.path(request.fileName, request.folder);
          if (target && detail::writeFileAtomic(*target, std::string(body, length), false)) {
            r.fileName = request.fileName;
            r.folder = request.folder;
          } else {
            r.isError = true;
            r.errorMessage = "the download could not be written";
          }
        }
      }
      ready_.push_back({std::move(r), std::move(request.listener)});
    }
    // Everything needed has been copied by now. All paths lead here, and free() accepts null.
    std::free(body);
    std::free(headers);
    std::free(error);
  }

  const Files& files_;
  // Starts at 1 because wait() takes an id of 0 as the end of the finished replies.
  RequestId nextId_ = 1;
  std::map<RequestId, Request> requests_;
  std::deque<Finished> ready_;
  std::deque<Finished> running_;
};

}  // namespace

// The network keeps a reference to `files`, which must therefore outlive it.
std::unique_ptr<Network> makeSystemNetwork(const NetConfig&, const Files& files) {
  return std::make_unique<FetchNetwork>(files);
}

}  // namespace platform
