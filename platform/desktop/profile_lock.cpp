// The lock is flock(2) on an open file: the system drops it when the game ends in any way, so a
// crashed game never leaves its profile locked. The file holds the holder's process id, only for
// the message of the game that is turned away.
#include "platform/profile_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace platform {

ProfileLock::~ProfileLock() {
  ::close(fd_);  // releases the lock
}

std::unique_ptr<ProfileLock> ProfileLock::take(const std::filesystem::path& folder, long& holder,
                                               std::string& error) {
  holder = 0;
  error.clear();
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  const auto file = folder / "open.lock";
  const int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) {
    error = "cannot open " + file.string() + ": " + std::strerror(errno);
    return nullptr;
  }
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    const int why = errno;
    if (why == EWOULDBLOCK) {
      char text[32] = {};
      const ssize_t n = ::pread(fd, text, sizeof text - 1, 0);
      if (n > 0) holder = std::strtol(text, nullptr, 10);
    } else {
      error = "cannot lock " + file.string() + ": " + std::strerror(why);
    }
    ::close(fd);
    return nullptr;
  }
  const std::string pid = std::to_string(::getpid()) + "\n";
  if (::ftruncate(fd, 0) != 0 || ::pwrite(fd, pid.data(), pid.size(), 0) < 0) {
    // The lock holds all the same; only a later message lacks the process id.
  }
  return std::unique_ptr<ProfileLock>(new ProfileLock(fd));
}

}  // namespace platform
