/*
 * Replaces a file in one step: the content goes to a temporary file, and a rename then puts that
 * in the target's place. writeFileAtomic keeps the order write, sync, close, rename, and a failure
 * in any of them removes the temporary file. The folder sync comes last and cannot turn success
 * into failure.
 */
#include "files_atomic.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <vector>

namespace platform::detail {

// Beside the target because rename works only within one file system.
TempFile makeTempBeside(const std::filesystem::path& target) {
  std::error_code ec;
  std::filesystem::create_directories(target.parent_path(), ec);
  std::string pattern = target.string() + ".part-XXXXXX";
  // mkstemp writes the chosen name over the X's, so it needs a writable, null-terminated copy.
  std::vector<char> buf(pattern.begin(), pattern.end());
  buf.push_back('\0');
  int fd = ::mkstemp(buf.data());
  if (fd < 0) return {};
  return {fd, std::filesystem::path(buf.data())};
}

namespace {

bool writeAll(int fd, const std::string& content) {
  const char* p = content.data();
  std::size_t left = content.size();
  while (left > 0) {
    ssize_t n = ::write(fd, p, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    p += n;
    left -= static_cast<std::size_t>(n);
  }
  return true;
}

// Makes the rename itself durable.
void syncFolder(const std::filesystem::path& folder) {
  int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

}  // namespace

bool writeFileAtomic(const std::filesystem::path& target, const std::string& content, bool toDisk) {
  TempFile tmp = makeTempBeside(target);
  if (tmp.fd < 0) return false;
  bool ok = writeAll(tmp.fd, content) && (!toDisk || ::fsync(tmp.fd) == 0);
  // close stands first so that it runs even when writing failed.
  ok = ::close(tmp.fd) == 0 && ok;
  if (ok) ok = ::rename(tmp.path.c_str(), target.c_str()) == 0;
  if (!ok) {
    ::unlink(tmp.path.c_str());
    return false;
  }
  if (toDisk) syncFolder(target.parent_path());
  return true;
}

}  // namespace platform::detail
