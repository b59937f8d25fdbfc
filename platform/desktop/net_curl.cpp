// The real network: libcurl's multi interface, driven from the app's one thread by wait().
#include <curl/curl.h>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <deque>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>

#include "platform/net.h"
#include "src/files_atomic.h"

namespace platform {

namespace {

constexpr const char* kSystemBundle = "/etc/ssl/certs/ca-certificates.crt";
constexpr long kConnectTimeoutMs = 30000;

std::string readWhole(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return std::move(out).str();
}

std::string lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

std::string trim(const std::string& s) {
  auto begin = s.find_first_not_of(" \t\r\n");
  if (begin == std::string::npos) return "";
  auto end = s.find_last_not_of(" \t\r\n");
  return s.substr(begin, end - begin + 1);
}

// At least 1 ms: 0 would mean no limit.
long milliseconds(double seconds) {
  return std::max(static_cast<long>(seconds * 1000.0), 1L);
}

bool hasLineBreak(const std::string& s) {
  return s.find_first_of("\r\n") != std::string::npos;
}

// One request in flight. Owned by the network; curl holds a pointer to it while it runs.
struct Transfer {
  RequestId id = 0;
  CURL* easy = nullptr;
  curl_slist* headerList = nullptr;
  Listener listener;
  std::string url;
  std::string body;  // the reply, for plain requests
  Headers replyHeaders;
  bool isDownload = false;
  std::string fileName;
  Folder folder = Folder::Temporary;
  std::filesystem::path target;
  detail::TempFile temp;
  std::size_t maxBytes = kDefaultMaxReplyBytes;
  std::size_t received = 0;  // body bytes so far, after any content encoding is undone
  bool writeFailed = false;
  bool tooLarge = false;
  char errorBuffer[CURL_ERROR_SIZE] = {};

  ~Transfer() {
    if (temp.fd >= 0) ::close(temp.fd);
    if (!temp.path.empty()) ::unlink(temp.path.c_str());
    if (headerList) curl_slist_free_all(headerList);
    if (easy) curl_easy_cleanup(easy);
  }
};

size_t onBody(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  size_t n = size * count;
  // Counted here rather than from Content-Length: a body may come without one, or compressed.
  if (n > t->maxBytes - t->received) {
    t->tooLarge = true;
    return 0;  // makes curl stop the transfer
  }
  t->received += n;
  if (!t->isDownload) {
    t->body.append(data, n);
    return n;
  }
  size_t done = 0;
  while (done < n) {
    ssize_t w = ::write(t->temp.fd, data + done, n - done);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) {
      t->writeFailed = true;
      return 0;  // makes curl stop the transfer
    }
    done += static_cast<size_t>(w);
  }
  return n;
}

size_t onHeader(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  size_t n = size * count;
  std::string line(data, n);
  // A new status line (after a redirect or a 100 Continue) starts a new set of headers.
  if (line.rfind("HTTP/", 0) == 0) {
    t->replyHeaders.clear();
    return n;
  }
  auto colon = line.find(':');
  if (colon != std::string::npos) {
    t->replyHeaders[lower(trim(line.substr(0, colon)))] = trim(line.substr(colon + 1));
  }
  return n;
}

class CurlNetwork final : public Network {
 public:
  CurlNetwork(const NetConfig& config, const Files& files) : files_(files) {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    multi_ = curl_multi_init();
    if (!config.extraCaFile.empty()) loadCaBundle(config.extraCaFile);
    bundleOnly_ = !caFile_.empty() || hasSystemBundle();
  }

  ~CurlNetwork() override {
    for (auto& [id, t] : transfers_) curl_multi_remove_handle(multi_, t->easy);
    transfers_.clear();
    curl_multi_cleanup(multi_);
  }

  void cancel(RequestId id) override {
    auto it = transfers_.find(id);
    if (it != transfers_.end()) {
      curl_multi_remove_handle(multi_, it->second->easy);
      transfers_.erase(it);
    }
    auto same = [id](const Finished& f) { return f.response.id == id; };
    std::erase_if(ready_, same);
    std::erase_if(running_, same);
  }

  void wait(int timeoutMs, const std::vector<int>& extraFds) override {
    int running = 0;
    curl_multi_perform(multi_, &running);
    collect();
    if (!ready_.empty()) timeoutMs = 0;
    std::vector<curl_waitfd> fds;
    for (int fd : extraFds) fds.push_back({fd, CURL_WAIT_POLLIN, 0});
    curl_multi_poll(multi_, fds.data(), static_cast<unsigned>(fds.size()), std::max(timeoutMs, 0),
                    nullptr);
    curl_multi_perform(multi_, &running);
    collect();
    runListeners();
  }

  void wakeup() override { curl_multi_wakeup(multi_); }

  std::size_t pending() const override {
    return transfers_.size() + ready_.size() + running_.size();
  }

  std::size_t pendingTo(std::string_view addressPart) const override {
    auto to = [addressPart](const std::string& url) {
      return url.find(addressPart) != std::string::npos;
    };
    std::size_t n = 0;
    for (const auto& [id, t] : transfers_) n += to(t->url);
    for (const auto* finished : {&ready_, &running_})
      for (const auto& f : *finished) n += to(f.response.url);
    return n;
  }

 private:
  struct Finished {
    Response response;
    Listener listener;
  };

  // The system's certificates plus the extra one, handed to curl as one in-memory bundle.
  void loadCaBundle(const std::string& extraCaFile) {
    const char* systemPath = nullptr;
    CURL* probe = curl_easy_init();
    if (probe) curl_easy_getinfo(probe, CURLINFO_CAINFO, &systemPath);
    std::string system = readWhole(systemPath ? systemPath : kSystemBundle);
    if (probe) curl_easy_cleanup(probe);
    if (system.empty()) system = readWhole(kSystemBundle);
    std::string extra = readWhole(extraCaFile);
    if (extra.empty()) std::fprintf(stderr, "network: cannot read the extra CA file\n");
    caBundle_ = system + "\n" + extra + "\n";
    // As a file, curl can parse the bundle once and keep it for every later connection; a blob
    // is parsed again on each one.
    auto file = files_.path("ca-bundle.pem", Folder::Temporary);
    if (file && detail::writeFileAtomic(*file, caBundle_)) {
      caFile_ = file->string();
      caBundle_.clear();
    }
  }

  static bool hasSystemBundle() {
    const char* path = nullptr;
    CURL* probe = curl_easy_init();
    if (probe) curl_easy_getinfo(probe, CURLINFO_CAINFO, &path);
    const bool known = path && ::access(path, R_OK) == 0;
    if (probe) curl_easy_cleanup(probe);
    return known;
  }

  RequestId start(const std::string& url, const std::string& method, Listener listener,
                  const RequestParams& params, bool isDownload) override {
    auto t = std::make_unique<Transfer>();
    t->id = nextId_++;
    t->listener = std::move(listener);
    t->url = url;
    t->isDownload = isDownload;
    t->fileName = params.fileName;
    t->folder = params.folder;
    t->maxBytes = params.maxBytes;
    if (std::string problem = prepare(*t, method, params); !problem.empty()) {
      Finished f{failure(*t, problem), std::move(t->listener)};
      ready_.push_back(std::move(f));
      return t->id;
    }
    curl_multi_add_handle(multi_, t->easy);
    RequestId id = t->id;
    transfers_[id] = std::move(t);
    return id;
  }

  // Sets up the easy handle; returns why the request cannot start, or "".
  std::string prepare(Transfer& t, const std::string& method, const RequestParams& params) {
    if (method.empty() ||
        method.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ") != std::string::npos)
      return "the method is not allowed";
    if (t.isDownload) {
      auto target = files_.path(params.fileName, params.folder);
      if (!target) return "the download's file name is not allowed";
      t.target = *target;
      t.temp = detail::makeTempBeside(t.target);
      if (t.temp.fd < 0) return "the download's file cannot be created";
    }
    t.easy = curl_easy_init();
    if (!t.easy) return "no transfer handle";
    CURL* e = t.easy;
    curl_easy_setopt(e, CURLOPT_URL, t.url.c_str());
    curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(e, CURLOPT_MAXREDIRS, 5L);
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!caFile_.empty()) {
      curl_easy_setopt(e, CURLOPT_CAINFO, caFile_.c_str());
    } else if (!caBundle_.empty()) {
      curl_blob blob{caBundle_.data(), caBundle_.size(), CURL_BLOB_NOCOPY};
      curl_easy_setopt(e, CURLOPT_CAINFO_BLOB, &blob);
    }
    // Trusting a bundle file alone (without the CA folder beside it, which the bundle holds
    // anyway) lets curl keep the parsed store in the multi handle for every later connection;
    // with the folder it parses all the bundle's certificates again for each one.
    if (bundleOnly_) curl_easy_setopt(e, CURLOPT_CAPATH, nullptr);
    curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS,
                     params.connectTimeoutSeconds ? milliseconds(*params.connectTimeoutSeconds)
                                                  : kConnectTimeoutMs);
    if (params.timeoutSeconds)
      curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, milliseconds(*params.timeoutSeconds));
    // A body announced as too long is refused before any of it is read.
    curl_easy_setopt(e, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(params.maxBytes));
    // curl sends a request again, on a new connection, when the reused one it went out on dies
    // before the reply begins, as a kept-alive connection the server has just closed does. The
    // server may have acted on it already: whatever may change something gets a connection of
    // its own, so a dead one is reported rather than sent again.
    if (method != "GET" && method != "HEAD") curl_easy_setopt(e, CURLOPT_FRESH_CONNECT, 1L);
    curl_easy_setopt(e, CURLOPT_ERRORBUFFER, t.errorBuffer);
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, onBody);
    curl_easy_setopt(e, CURLOPT_WRITEDATA, &t);
    curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, onHeader);
    curl_easy_setopt(e, CURLOPT_HEADERDATA, &t);
    curl_easy_setopt(e, CURLOPT_ACCEPT_ENCODING, "");
    curl_easy_setopt(e, CURLOPT_PRIVATE, &t);

    bool sendsBody = params.body || method == "POST";
    if (method != "POST" && !(method == "GET" && !params.body))
      curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, method.c_str());
    if (sendsBody) {
      const std::string& body = params.body ? *params.body : std::string();
      curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
      curl_easy_setopt(e, CURLOPT_COPYPOSTFIELDS, body.c_str());
    } else if (method == "HEAD") {
      curl_easy_setopt(e, CURLOPT_NOBODY, 1L);
    }

    bool hasContentType = false;
    for (const auto& [name, value] : params.headers) {
      // A line break would smuggle in headers of its own.
      if (name.empty() || hasLineBreak(name) || hasLineBreak(value) ||
          name.find(':') != std::string::npos)
        return "a header name or value is not allowed";
      if (lower(name) == "content-type") hasContentType = true;
      // "Name;" is curl's way to send a header with an empty value.
      std::string line = value.empty() ? name + ";" : name + ": " + value;
      t.headerList = curl_slist_append(t.headerList, line.c_str());
    }
    // Send exactly the headers asked for: no form type curl would add, no 100-continue pause.
    if (sendsBody && !hasContentType)
      t.headerList = curl_slist_append(t.headerList, "Content-Type:");
    t.headerList = curl_slist_append(t.headerList, "Expect:");
    curl_easy_setopt(e, CURLOPT_HTTPHEADER, t.headerList);
    return "";
  }

  Response failure(const Transfer& t, const std::string& message) const {
    Response r;
    r.id = t.id;
    r.url = t.url;
    r.isError = true;
    r.errorMessage = message;
    return r;
  }

  void collect() {
    int left = 0;
    while (CURLMsg* msg = curl_multi_info_read(multi_, &left)) {
      if (msg->msg != CURLMSG_DONE) continue;
      Transfer* raw = nullptr;
      curl_easy_getinfo(msg->easy_handle, CURLINFO_PRIVATE, &raw);
      CURLcode code = msg->data.result;
      curl_multi_remove_handle(multi_, msg->easy_handle);
      auto it = transfers_.find(raw->id);
      if (it == transfers_.end()) continue;
      std::unique_ptr<Transfer> t = std::move(it->second);
      transfers_.erase(it);
      ready_.push_back({finish(*t, code), std::move(t->listener)});
    }
  }

  Response finish(Transfer& t, CURLcode code) {
    if (code != CURLE_OK) {
      const bool tooLarge = t.tooLarge || code == CURLE_FILESIZE_EXCEEDED;
      std::string message = tooLarge           ? "the reply is too large"
                            : t.writeFailed    ? "the download could not be written"
                            : t.errorBuffer[0] ? t.errorBuffer
                                               : curl_easy_strerror(code);
      return failure(t, message);
    }
    Response r;
    r.id = t.id;
    r.url = t.url;
    long status = 0;
    curl_easy_getinfo(t.easy, CURLINFO_RESPONSE_CODE, &status);
    r.status = static_cast<int>(status);
    r.headers = std::move(t.replyHeaders);
    if (!t.isDownload) {
      r.body = std::move(t.body);
      return r;
    }
    if (r.status >= 400) return r;  // the temporary file goes with the transfer
    bool ok = ::close(t.temp.fd) == 0;
    t.temp.fd = -1;
    if (ok && ::rename(t.temp.path.c_str(), t.target.c_str()) == 0) {
      t.temp.path.clear();
      r.fileName = t.fileName;
      r.folder = t.folder;
    } else {
      r.isError = true;
      r.errorMessage = "the download could not be written";
    }
    return r;
  }

  // Listeners may start, cancel or finish requests; the ones that finish meanwhile wait for the
  // next call, so a listener that retries at once cannot keep this loop going.
  void runListeners() {
    running_ = std::move(ready_);
    ready_.clear();
    while (!running_.empty()) {
      Finished f = std::move(running_.front());
      running_.pop_front();
      if (f.listener) f.listener(f.response);
    }
  }

  const Files& files_;
  CURLM* multi_ = nullptr;
  std::string caFile_;       // the system's certificates and the extra one
  std::string caBundle_;     // the same, when no file could be written
  bool bundleOnly_ = false;  // a bundle file to trust: no CA folder, so the store is kept
  RequestId nextId_ = 1;
  std::map<RequestId, std::unique_ptr<Transfer>> transfers_;
  std::deque<Finished> ready_;
  std::deque<Finished> running_;
};

}  // namespace

std::unique_ptr<Network> makeCurlNetwork(const NetConfig& config, const Files& files) {
  return std::make_unique<CurlNetwork>(config, files);
}

}  // namespace platform
