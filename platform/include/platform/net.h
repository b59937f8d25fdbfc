// Asynchronous HTTP(S) on the app's one thread.
//
// A request or download starts at once and returns its id; its listener runs later, from the event
// loop, exactly once (unless it was cancelled). Nothing here blocks: the loop calls wait() with the
// time it may sleep, and completions run inside that call.
//
// A request is sent once. One that may change something on the server (any method but GET and
// HEAD) goes out on a connection of its own: an HTTP client resends a request whose reused
// connection died before the reply began, and the server may have acted on it already.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files.h"

namespace platform {

using Headers = std::map<std::string, std::string>;
using RequestId = std::int64_t;

// The most reply body a request takes unless it says otherwise: far above any reply or picture
// the game fetches, and a bound on what a server can make the game hold.
inline constexpr std::size_t kDefaultMaxReplyBytes = 16 * 1024 * 1024;

// Options of one request. The record is copied when the request starts, so changing it afterwards
// never changes a request already in flight.
struct RequestParams {
  Headers headers;
  std::optional<std::string> body;  // none: no body is sent
  // Time-outs: the whole request, and reaching the server. The whole request has no limit when
  // none is given; reaching the server has the client's default (30 s).
  std::optional<double> timeoutSeconds;
  std::optional<double> connectTimeoutSeconds;
  // The most reply body taken, in bytes (after any content encoding is undone). A longer body
  // fails the request as if no reply came, and a download then leaves no file: a server cannot
  // fill the memory or the disk, however fast it sends.
  std::size_t maxBytes = kDefaultMaxReplyBytes;
  // Downloads only: where the reply body goes. The file appears only when the whole body arrived
  // with a status below 400; otherwise no file is left behind (not even a partial one).
  std::string fileName;
  Folder folder = Folder::Temporary;
};

// What a listener receives. `status` is the HTTP status, or -1 when no reply came (connection
// refused, TLS failure, time-out, cancelled by shutdown).
struct Response {
  RequestId id = 0;
  std::string phase = "ended";
  int status = -1;
  bool isError = false;  // true when no reply came, or a download could not be written
  std::string body;      // empty for downloads
  Headers headers;       // reply headers, names in lower case
  std::string url;
  // Downloads only: the file written (name and folder as requested), set when it was written.
  std::string fileName;
  Folder folder = Folder::Temporary;
  std::string errorMessage;  // for logs; never holds a secret
};

using Listener = std::function<void(const Response&)>;

// One request as the network saw it: the scripted network in tests records these.
struct RecordedRequest {
  RequestId id = 0;
  std::string method;
  std::string url;
  Headers headers;
  std::optional<std::string> body;
  std::optional<double> timeoutSeconds;
  std::optional<double> connectTimeoutSeconds;
  std::size_t maxBytes = kDefaultMaxReplyBytes;
  bool isDownload = false;
  std::string fileName;
  Folder folder = Folder::Temporary;
};

class Network {
 public:
  virtual ~Network() = default;

  // method: "GET", "POST", "PUT", "DELETE". The listener may be empty.
  RequestId request(const std::string& url, const std::string& method, Listener listener,
                    const RequestParams& params) {
    return start(url, method, std::move(listener), params, false);
  }
  // GET `url` into params.fileName in params.folder (replacing any file of that name on success).
  RequestId download(const std::string& url, const std::string& method, Listener listener,
                     const RequestParams& params) {
    return start(url, method, std::move(listener), params, true);
  }
  // The listener of a cancelled request never runs. Unknown or finished ids are ignored.
  virtual void cancel(RequestId id) = 0;

  // Called by the event loop: sleep up to `timeoutMs` (0: do not sleep) or until network activity
  // or a wake-up, then run the listeners of finished requests. `extraFds` are other descriptors
  // to wake up for (the window system's connection).
  virtual void wait(int timeoutMs, const std::vector<int>& extraFds = {}) = 0;
  // Makes a wait() in progress return early (safe to call from another thread or a signal).
  virtual void wakeup() = 0;
  // Number of requests in flight.
  virtual std::size_t pending() const = 0;
  // Of them, those whose address contains `addressPart`. A request stays in flight until its
  // listener has run.
  virtual std::size_t pendingTo(std::string_view addressPart) const = 0;

 protected:
  virtual RequestId start(const std::string& url, const std::string& method, Listener listener,
                          const RequestParams& params, bool isDownload) = 0;
};

struct NetConfig {
  std::string extraCaFile;  // a certificate to trust besides the system's ("" for none)
};

// The real client: libcurl's multi interface, TLS verification always on.
std::unique_ptr<Network> makeCurlNetwork(const NetConfig& config, const Files& files);

// For tests: records every request; the test completes each one, in any order, with any status.
class ScriptedNetwork : public Network {
 public:
  virtual const std::vector<RecordedRequest>& requests() const = 0;  // every request ever made
  virtual std::vector<RecordedRequest> open() const = 0;  // not yet completed nor cancelled
  // Completes request `id` (the listener runs now). For a download with status < 400 the body is
  // written to its file first. A body longer than the request's maxBytes fails it, as the real
  // client does. Returns false when `id` is not open.
  virtual bool complete(RequestId id, int status, const std::string& body = "",
                        const Headers& headers = {}) = 0;
  virtual bool fail(RequestId id) = 0;  // no reply: status -1, isError
  virtual void clear() = 0;             // forget the record of finished requests
};

std::unique_ptr<ScriptedNetwork> makeScriptedNetwork(const Files& files);

// multipart/form-data (RFC 7578): file parts and text fields, in the order they are added.
class MultipartForm {
 public:
  explicit MultipartForm(std::string boundary = "");  // "" makes a random boundary
  // Reads the file now; returns false (and adds nothing) when it cannot be read.
  bool addFile(const std::string& name, const std::string& path, const std::string& contentType,
               const std::string& fileName);
  void addField(const std::string& name, const std::string& value);
  void addField(const std::string& name, long long value);
  std::string body() const;
  Headers headers() const;  // Content-Type: multipart/form-data; boundary=...
  const std::string& boundary() const { return boundary_; }

 private:
  std::string boundary_;
  std::string parts_;
};

// Percent-encoding of one value for application/x-www-form-urlencoded ("+" for space is not used:
// everything but unreserved characters becomes %XX).
std::string formEncode(const std::string& value);

}  // namespace platform
