// The network of tests: nothing goes out; the test answers each recorded request itself.
#include <algorithm>
#include <map>

#include "platform/net.h"

namespace platform {

namespace {

// A request is open exactly while its id is a key in listeners_; requests_ keeps the record after
// the answer or a cancel, until clear(). Listeners run only inside complete() or fail(), on the
// caller's stack.
class Scripted final : public ScriptedNetwork {
 public:
  explicit Scripted(const Files& files) : files_(files) {}

  // The listener is dropped uncalled, while the record stays in requests().
  void cancel(RequestId id) override { listeners_.erase(id); }
  // Returns at once, since no reply arrives by itself.
  void wait(int, const std::vector<int>&) override {}
  void wakeup() override {}
  std::size_t pending() const override { return listeners_.size(); }
  std::size_t pendingTo(std::string_view addressPart) const override {
    return static_cast<std::size_t>(
        std::count_if(requests_.begin(), requests_.end(), [&](const RecordedRequest& r) {
          return listeners_.count(r.id) && r.url.find(addressPart) != std::string::npos;
        }));
  }

  const std::vector<RecordedRequest>& requests() const override { return requests_; }

  // Copies, oldest first, so a caller can answer requests while walking the result.
  std::vector<RecordedRequest> open() const override {
    std::vector<RecordedRequest> result;
    for (const auto& r : requests_) {
      if (listeners_.count(r.id)) result.push_back(r);
    }
    return result;
  }

  // Returns false only when the id is not open; a reply turned into an error still counts as
  // answered. A body of exactly maxBytes passes, one byte more fails whatever the status.
  bool complete(RequestId id, int status, const std::string& body,
                const Headers& headers) override {
    const RecordedRequest* recorded = find(id);
    if (!recorded) return false;
    if (body.size() > recorded->maxBytes) return failWith(id, "the reply is too large");
    Response response = baseResponse(*recorded);
    response.status = status;
    // Names differing only in case share one entry, and the later value wins.
    for (const auto& [name, value] : headers) response.headers[lower(name)] = value;
    if (!recorded->isDownload) {
      response.body = body;
    } else if (status < 400) {
      // A download's bytes go to the file and response.body stays empty; with a status of 400 or
      // above nothing is written and no file is named.
      if (files_.writeAtomic(recorded->fileName, recorded->folder, body)) {
        response.fileName = recorded->fileName;
        response.folder = recorded->folder;
      } else {
        response.isError = true;
        response.errorMessage = "the download could not be written";
      }
    }
    // `recorded` points into requests_, which the listener may grow or clear, so it must not be
    // used after this.
    finish(id, response);
    return true;
  }

  bool fail(RequestId id) override { return failWith(id, "no reply"); }

  void clear() override {
    // Open requests keep their records, because find() needs them to answer.
    std::erase_if(requests_, [this](const RecordedRequest& r) { return !listeners_.count(r.id); });
  }

 private:
  RequestId start(const std::string& url, const std::string& method, Listener listener,
                  const RequestParams& params, bool isDownload) override {
    RecordedRequest r;
    r.id = nextId_++;
    r.method = method;
    r.url = url;
    r.headers = params.headers;
    r.body = params.body;
    r.timeoutSeconds = params.timeoutSeconds;
    r.connectTimeoutSeconds = params.connectTimeoutSeconds;
    r.maxBytes = params.maxBytes;
    r.isDownload = isDownload;
    if (isDownload) {
      r.fileName = params.fileName;
      r.folder = params.folder;
    }
    requests_.push_back(r);
    // An empty listener is stored too, so its request still counts as open.
    listeners_[r.id] = std::move(listener);
    return r.id;
  }

  bool failWith(RequestId id, const std::string& message) {
    const RecordedRequest* recorded = find(id);
    if (!recorded) return false;
    Response response = baseResponse(*recorded);
    response.isError = true;
    response.errorMessage = message;
    finish(id, response);
    return true;
  }

  // Null for an id already answered or cancelled, even though its record remains.
  const RecordedRequest* find(RequestId id) const {
    if (!listeners_.count(id)) return nullptr;
    auto it = std::find_if(requests_.begin(), requests_.end(),
                           [id](const RecordedRequest& r) { return r.id == id; });
    return it == requests_.end() ? nullptr : &*it;
  }

  static Response baseResponse(const RecordedRequest& r) {
    Response response;
    response.id = r.id;
    response.url = r.url;
    return response;
  }

  static std::string lower(std::string s) {
    // The unsigned char cast matters: std::tolower is undefined for negative values other than
    // EOF.
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
  }

  // The listener may start or complete other requests, so it is taken out before it runs.
  void finish(RequestId id, const Response& response) {
    // Callers check the id with find() first, as operator[] would add an entry for an unknown one.
    Listener listener = std::move(listeners_[id]);
    listeners_.erase(id);
    if (listener) listener(response);
  }

  // Held by reference, so it must outlive this object.
  const Files& files_;
  RequestId nextId_ = 1;
  std::vector<RecordedRequest> requests_;
  std::map<RequestId, Listener> listeners_;  // the open requests
};

}  // namespace

std::unique_ptr<ScriptedNetwork> makeScriptedNetwork(const Files& files) {
  return std::make_unique<Scripted>(files);
}

}  // namespace platform
