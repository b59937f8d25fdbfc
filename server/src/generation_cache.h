// Answers built from the tables, kept for as long as the database generation they were built
// under holds (Database::generation). Only one generation is kept: a change anywhere drops
// everything, which keeps the cache simple to trust.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

namespace quillora::server {

template <class Value>
class GenerationCache {
 public:
  explicit GenerationCache(size_t capacity) : capacity_(capacity) {}

  std::shared_ptr<const Value> find(uint64_t generation, const std::string& key) {
    std::lock_guard lock(mutex_);
    if (generation != generation_) return nullptr;
    auto it = entries_.find(key);
    return it == entries_.end() ? nullptr : it->second;
  }

  // `generation` must have been taken before the value was read from the tables.
  void store(uint64_t generation, const std::string& key, std::shared_ptr<const Value> value) {
    std::lock_guard lock(mutex_);
    if (generation < generation_) return;  // read before a change that others have seen
    if (generation > generation_ || entries_.size() >= capacity_) {
      entries_.clear();
      generation_ = generation;
    }
    entries_.insert_or_assign(key, std::move(value));
  }

 private:
  const size_t capacity_;
  std::mutex mutex_;
  uint64_t generation_ = 0;
  std::unordered_map<std::string, std::shared_ptr<const Value>> entries_;
};

}  // namespace quillora::server
