// One game per profile: a lock file in the profile's folder, held while the game runs. Two
// games on one profile would share one device token and one saved identity, and each would undo
// the other's work (their push polls displace each other without end).
#pragma once

#include <filesystem>
#include <memory>
#include <string>

namespace platform {

class ProfileLock {
 public:
  ~ProfileLock();
  ProfileLock(const ProfileLock&) = delete;
  ProfileLock& operator=(const ProfileLock&) = delete;

  // Takes the lock file "open.lock" in `folder` (created when missing). Null when it cannot be
  // taken: `holder` is then the process id of the game that holds it (0 when unknown), and
  // `error` says why when it is not that the profile is open elsewhere.
  static std::unique_ptr<ProfileLock> take(const std::filesystem::path& folder, long& holder,
                                           std::string& error);

 private:
  explicit ProfileLock(int fd) : fd_(fd) {}
  int fd_;
};

}  // namespace platform
