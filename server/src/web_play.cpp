#include "web_play.h"

#include <sys/stat.h>

#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>

#include "util.h"

namespace quillora::server {
namespace {

// The page's own files, WebAssembly compiled from them, and the fetches of the API on this
// origin; no inline script or style, no plug-ins, no frames around it.
constexpr const char* kPolicy =
    "default-src 'none'; script-src 'self' 'wasm-unsafe-eval'; style-src 'self'; "
    "img-src 'self' blob: data:; connect-src 'self'; manifest-src 'self'; "
    "base-uri 'none'; form-action 'none'; frame-ancestors 'none'";

// A file as last read: read again when its size or time changes (a new build).
struct Cached {
  off_t size = -1;
  timespec changed{};
  std::string content;
  std::string etag;
};

class PlayFiles {
 public:
  explicit PlayFiles(std::filesystem::path folder) : folder_(std::move(folder)) {}

  // The file's content and ETag, or nothing when it is not there.
  std::shared_ptr<const Cached> get(const std::string& name) {
    const auto file = folder_ / name;
    struct stat info {};
    if (::stat(file.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return nullptr;
    {
      std::lock_guard lock(mutex_);
      auto it = cache_.find(name);
      if (it != cache_.end() && it->second->size == info.st_size &&
          it->second->changed.tv_sec == info.st_mtim.tv_sec &&
          it->second->changed.tv_nsec == info.st_mtim.tv_nsec)
        return it->second;
    }
    std::ifstream in(file, std::ios::binary);
    if (!in) return nullptr;
    std::ostringstream content;
    content << in.rdbuf();
    auto cached = std::make_shared<Cached>();
    cached->size = info.st_size;
    cached->changed = info.st_mtim;
    cached->content = std::move(content).str();
    cached->etag = "\"" + sha256Hex(cached->content).substr(0, 32) + "\"";
    std::lock_guard lock(mutex_);
    cache_[name] = cached;
    return cached;
  }

 private:
  std::filesystem::path folder_;
  std::mutex mutex_;
  std::map<std::string, std::shared_ptr<const Cached>> cache_;
};

// Whether the request's Accept-Encoding takes gzip (and does not refuse it with q=0).
bool takesGzip(const std::string& accepted) {
  std::istringstream items(accepted);
  std::string item;
  while (std::getline(items, item, ',')) {
    const auto semicolon = item.find(';');
    std::string coding = item.substr(0, semicolon);
    coding.erase(0, coding.find_first_not_of(" \t"));
    coding.erase(coding.find_last_not_of(" \t") + 1);
    if (coding != "gzip" && coding != "*") continue;
    if (semicolon == std::string::npos) return true;
    std::string q = item.substr(semicolon + 1);
    q.erase(0, q.find_first_not_of(" \t"));
    if (q.rfind("q=", 0) != 0) return true;
    return std::strtod(q.c_str() + 2, nullptr) > 0;
  }
  return false;
}

// Whether If-None-Match names this ETag (or is "*").
bool matches(const std::string& ifNoneMatch, const std::string& etag) {
  if (ifNoneMatch.empty()) return false;
  if (ifNoneMatch == "*") return true;
  std::istringstream tags(ifNoneMatch);
  std::string tag;
  while (std::getline(tags, tag, ',')) {
    tag.erase(0, tag.find_first_not_of(" \t"));
    tag.erase(tag.find_last_not_of(" \t") + 1);
    if (tag.rfind("W/", 0) == 0) tag.erase(0, 2);
    if (tag == etag) return true;
  }
  return false;
}

void securityHeaders(http::Response& res) {
  res.setHeader("Content-Security-Policy", kPolicy);
  res.setHeader("X-Content-Type-Options", "nosniff");
  res.setHeader("Referrer-Policy", "no-referrer");
  res.setHeader("Cross-Origin-Opener-Policy", "same-origin");
}

void notFound(http::Response& res) {
  res.status = 404;
  securityHeaders(res);
  res.setContent("not found\n", "text/plain; charset=utf-8");
}

}  // namespace

std::optional<std::string> webPlayType(const std::string& name) {
  static const std::map<std::string, std::string> types = {
      {".html", "text/html; charset=utf-8"},
      {".js", "text/javascript; charset=utf-8"},
      {".css", "text/css; charset=utf-8"},
      {".wasm", "application/wasm"},
      {".data", "application/octet-stream"},
      {".webmanifest", "application/manifest+json"},
      {".svg", "image/svg+xml"},
      {".png", "image/png"},
  };
  const auto dot = name.rfind('.');
  if (dot == std::string::npos) return std::nullopt;
  auto it = types.find(name.substr(dot));
  if (it == types.end()) return std::nullopt;
  return it->second;
}

void mountWebPlay(http::Router& router, const std::filesystem::path& folder) {
  if (folder.empty()) return;
  router.get("/play", [](const http::Request&, http::Response& res) {
    res.status = 301;
    res.setHeader("Location", kWebPlayPath);
    securityHeaders(res);
  });
  auto files = std::make_shared<PlayFiles>(folder);
  // A name of the folder itself: letters, digits, '-', '_' and dots not at its start, so that no
  // path leaves the folder and no hidden file is served.
  router.get("/play/([A-Za-z0-9_-][A-Za-z0-9._-]*)?", [files](const http::Request& req,
                                                              http::Response& res) {
    const std::string name = req.matches[1].matched ? req.matches[1].str() : "index.html";
    const auto type = webPlayType(name);
    if (!type) return notFound(res);
    auto file = files->get(name);
    if (!file) return notFound(res);
    securityHeaders(res);
    // Names stay the same from one build to the next: the browser asks each time and
    // the ETag answers.
    res.setHeader("Cache-Control", "no-cache");
    res.setHeader("Vary", "Accept-Encoding");
    std::shared_ptr<const Cached> sent = file;
    bool gzip = false;
    if (takesGzip(req.header("Accept-Encoding"))) {
      if (auto packed = files->get(name + ".gz")) {
        sent = packed;
        gzip = true;
      }
    }
    res.setHeader("ETag", sent->etag);
    if (matches(req.header("If-None-Match"), sent->etag)) {
      res.status = 304;
      return;
    }
    if (gzip) res.setHeader("Content-Encoding", "gzip");
    res.setContent(sent->content, *type);
  });
}

}  // namespace quillora::server
