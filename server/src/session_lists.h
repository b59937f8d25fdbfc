// Kept replies of gamesessions/fetch/ and alerts/, by proof headers and kind. An entry holds
// for as long as its player's `listgen` (moved by the tables' triggers whenever a session of
// theirs, or a name or picture shown in one, changes) stays the same, and its proof holds; so a
// write drops only the lists it touched. The cache is bounded in bytes, least recently used
// first out.
#pragma once

#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

namespace quillora::server {

struct SessionList {
  int64_t player = 0;
  int64_t listgen = 0;       // the player's listgen it was built under
  int64_t proofExpires = 0;  // seconds since 1970
  std::string body;
};

class SessionLists {
 public:
  explicit SessionLists(size_t maxBytes = 64u << 20) : maxBytes_(maxBytes) {}
  void setMaxBytes(size_t bytes);

  std::shared_ptr<const SessionList> find(const std::string& key);
  // Whether a reply of this size would be kept at all (it is copied in only then).
  bool keeps(const std::string& key, const std::string& body) const;
  void store(const std::string& key, std::shared_ptr<const SessionList> list);
  void forget(const std::string& key);
  size_t bytes() const;

 private:
  using Entry = std::pair<std::string, std::shared_ptr<const SessionList>>;
  static size_t cost(size_t keyBytes, size_t bodyBytes);
  static size_t cost(const Entry& entry);
  void evict();

  mutable std::mutex mutex_;
  size_t maxBytes_;
  size_t bytes_ = 0;
  std::list<Entry> order_;  // most recently used first
  std::unordered_map<std::string, std::list<Entry>::iterator> index_;
};

}  // namespace quillora::server
