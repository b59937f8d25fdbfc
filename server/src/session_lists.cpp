/*
 * Keeps built replies in a list ordered by use, with an index of iterators into it. List, index
 * and byte count change together under one mutex. Replies are handed out as shared pointers, so
 * one still in use outlives its removal.
 */
#include "session_lists.h"

namespace quillora::server {

// The key counts twice because list and index each hold a copy: a 100-byte key and a 2000-byte
// body cost 200 + 2000 + 160 = 2360.
size_t SessionLists::cost(size_t keyBytes, size_t bodyBytes) {
  // The text itself and roughly what the list node, the index and the record add to it.
  return keyBytes * 2 + bodyBytes + 160;
}

size_t SessionLists::cost(const Entry& entry) {
  return cost(entry.first.size(), entry.second->body.size());
}

bool SessionLists::keeps(const std::string& key, const std::string& body) const {
  std::lock_guard lock(mutex_);
  return cost(key.size(), body.size()) <= maxBytes_;
}

void SessionLists::setMaxBytes(size_t bytes) {
  std::lock_guard lock(mutex_);
  maxBytes_ = bytes;
  evict();
}

std::shared_ptr<const SessionList> SessionLists::find(const std::string& key) {
  std::lock_guard lock(mutex_);
  auto it = index_.find(key);
  if (it == index_.end()) return nullptr;
  // Splicing moves the node without copying it, so the iterator in the index stays valid.
  order_.splice(order_.begin(), order_, it->second);
  return it->second->second;
}

void SessionLists::store(const std::string& key, std::shared_ptr<const SessionList> list) {
  std::lock_guard lock(mutex_);
  if (auto it = index_.find(key); it != index_.end()) {
    bytes_ -= cost(*it->second);
    order_.erase(it->second);
    index_.erase(it);
  }
  order_.emplace_front(key, std::move(list));
  const size_t size = cost(order_.front());
  // Dropped before it is counted or indexed; otherwise evict would empty the whole cache for it.
  if (size > maxBytes_) {
    order_.pop_front();
    return;
  }
  bytes_ += size;
  index_.emplace(key, order_.begin());
  evict();
}

void SessionLists::forget(const std::string& key) {
  std::lock_guard lock(mutex_);
  if (auto it = index_.find(key); it != index_.end()) {
    bytes_ -= cost(*it->second);
    order_.erase(it->second);
    index_.erase(it);
  }
}

size_t SessionLists::bytes() const {
  std::lock_guard lock(mutex_);
  return bytes_;
}

// Callers already hold mutex_, which is not recursive, so locking here would deadlock.
void SessionLists::evict() {
  while (bytes_ > maxBytes_ && !order_.empty()) {
    bytes_ -= cost(order_.back());
    index_.erase(order_.back().first);
    order_.pop_back();
  }
}

}  // namespace quillora::server
