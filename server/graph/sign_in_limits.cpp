#include "sign_in_limits.h"

#include <arpa/inet.h>

#include <algorithm>
#include <chrono>
#include <cmath>

namespace quillora::standin {

namespace {
// More counts than this and the forgotten ones are cleared out, so that made-up names cannot
// fill the memory.
constexpr size_t kMostCounts = 100000;

double steadySeconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}
}  // namespace

std::string addressKey(const std::string& address) {
  unsigned char bytes[16];
  if (inet_pton(AF_INET6, address.c_str(), bytes) != 1) return address;
  // An IPv4 address written as IPv6 is one party, like any IPv4 address.
  static constexpr unsigned char kMapped[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF};
  if (std::equal(kMapped, kMapped + 12, bytes)) return address.substr(address.rfind(':') + 1);
  std::fill(bytes + 8, bytes + 16, 0);
  char text[INET6_ADDRSTRLEN];
  inet_ntop(AF_INET6, bytes, text, sizeof text);
  return std::string(text) + "/64";
}

SignInLimits::SignInLimits(Clock clock) : clock_(clock ? std::move(clock) : steadySeconds) {}

SignInLimits::Count* SignInLimits::find(std::unordered_map<std::string, Count>& counts,
                                        const std::string& key) {
  auto it = counts.find(key);
  if (it == counts.end()) return nullptr;
  if (clock_() - it->second.last >= kForgetAfter) {
    counts.erase(it);
    return nullptr;
  }
  return &it->second;
}

void SignInLimits::add(std::unordered_map<std::string, Count>& counts, const std::string& key) {
  const double now = clock_();
  if (counts.size() >= kMostCounts) {
    std::erase_if(counts,
                  [&](const auto& entry) { return now - entry.second.last >= kForgetAfter; });
  }
  Count& count = counts[key];
  ++count.failures;
  count.last = now;
}

int64_t SignInLimits::wait(const Count* count, int free) const {
  if (!count || count->failures < free) return 0;
  const double delay =
      std::min(kLongestWait, std::ldexp(1.0, std::min(count->failures - free, 20)));
  return static_cast<int64_t>(std::ceil(std::max(0.0, count->last + delay - clock_())));
}

int64_t SignInLimits::waitFor(const std::string& nameKey, const std::string& address) {
  std::lock_guard lock(mutex_);
  return std::max(wait(find(names_, nameKey), kFreePerName),
                  wait(find(addresses_, addressKey(address)), kFreePerAddress));
}

void SignInLimits::failed(const std::string& nameKey, const std::string& address) {
  std::lock_guard lock(mutex_);
  add(names_, nameKey);
  add(addresses_, addressKey(address));
}

void SignInLimits::succeeded(const std::string& nameKey) {
  std::lock_guard lock(mutex_);
  names_.erase(nameKey);
}

int64_t SignInLimits::creationWait(const std::string& address) {
  std::lock_guard lock(mutex_);
  auto it = creations_.find(addressKey(address));
  if (it == creations_.end()) return 0;
  auto& times = it->second;
  const double now = clock_();
  while (!times.empty() && now - times.front() >= 3600) times.pop_front();
  if (times.size() < static_cast<size_t>(kCreationsPerHour)) return 0;
  return static_cast<int64_t>(std::ceil(times.front() + 3600 - now));
}

void SignInLimits::created(const std::string& address) {
  std::lock_guard lock(mutex_);
  if (creations_.size() >= kMostCounts) {
    const double now = clock_();
    std::erase_if(creations_, [&](const auto& entry) {
      return entry.second.empty() || now - entry.second.back() >= 3600;
    });
  }
  creations_[addressKey(address)].push_back(clock_());
}

}  // namespace quillora::standin
