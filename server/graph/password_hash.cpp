/*
 * Makes and checks password hashes with libsodium, sending both through one process-wide set of
 * slots, so a caller past the limit blocks until another hash ends.
 */
#include "password_hash.h"

#include <sodium.h>

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <thread>

namespace quillora::standin {

namespace {

// At most this many hashes at once: 64 MiB each.
class HashSlots {
 public:
  // Half the hardware threads, between 1 and 4: 16 threads give 4 slots, so 256 MiB at most. An
  // unknown thread count reads as 0 and gives 1.
  HashSlots() : free_(std::clamp<unsigned>(std::thread::hardware_concurrency() / 2, 1, 4)) {
    if (sodium_init() < 0) throw std::runtime_error("libsodium cannot start");
  }
  template <class Work>
  auto run(Work&& work) {
    {
      std::unique_lock lock(mutex_);
      freed_.wait(lock, [&] { return free_ > 0; });
      --free_;
    }
    // Gives the slot back from a destructor, so work that throws, as hashPassword can, does not
    // lose it for good.
    struct Release {
      HashSlots& slots;
      ~Release() {
        {
          std::lock_guard lock(slots.mutex_);
          ++slots.free_;
        }
        slots.freed_.notify_one();
      }
    } release{*this};
    return work();
  }

 private:
  std::mutex mutex_;
  std::condition_variable freed_;
  unsigned free_;
};

HashSlots& slots() {
  static HashSlots instance;
  return instance;
}

}  // namespace

std::string hashPassword(const std::string& password) {
  return slots().run([&] {
    char out[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str_alg(
            out, password.data(), password.size(), crypto_pwhash_OPSLIMIT_INTERACTIVE,
            crypto_pwhash_MEMLIMIT_INTERACTIVE, crypto_pwhash_ALG_ARGON2ID13) != 0) {
      throw std::runtime_error("no memory to hash a password");
    }
    return std::string(out);
  });
}

bool passwordMatches(const std::string& hash, const std::string& password) {
  if (hash.empty() || hash.size() >= crypto_pwhash_STRBYTES) return false;
  return slots().run([&] {
    return crypto_pwhash_str_verify(hash.c_str(), password.data(), password.size()) == 0;
  });
}

void checkAgainstNothing(const std::string& password) {
  // Hashed once, on the first call, and outside any slot: taking a slot while holding one would
  // hang when there is just one.
  static const std::string kDecoy = hashPassword("a password no player has");
  passwordMatches(kDecoy, password);
}

}  // namespace quillora::standin
