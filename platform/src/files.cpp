/*
 * Maps a folder and a relative name to a file under one of three root folders, and reads, writes,
 * tests and removes files there. The operations on names go through path(), so a name it refuses
 * comes out as their ordinary failure, nullopt or false. forProfile() derives the writable roots
 * from the environment and a checked profile name, while the constructor takes roots as given and
 * creates the documents and temporary ones.
 */
#include "platform/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <system_error>

#include "files_atomic.h"

namespace platform {

namespace fs = std::filesystem;

namespace {

fs::path envDirOr(const char* var, const char* homeRelative) {
  const char* value = std::getenv(var);
  // A relative value counts as unset. With no HOME either, the folder lands under /tmp.
  if (value && *value && fs::path(value).is_absolute()) return value;
  const char* home = std::getenv("HOME");
  return fs::path(home && *home ? home : "/tmp") / homeRelative;
}

// A profile name becomes a folder name, so it may hold only plain characters.
bool safeProfile(const std::string& name) {
  // Both dot names consist of allowed characters, so the loop alone would let them through.
  if (name.empty() || name == "." || name == "..") return false;
  for (char c : name) {
    bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                 c == '-' || c == '_' || c == '.';
    if (!plain) return false;
  }
  return true;
}

}  // namespace

Files::Files(fs::path resourceDir, fs::path documentsDir, fs::path temporaryDir)
    : resource_(std::move(resourceDir)),
      documents_(std::move(documentsDir)),
      temporary_(std::move(temporaryDir)) {
  // Errors are dropped here; a folder that could not be made shows up later as a failed read or
  // write.
  std::error_code ec;
  fs::create_directories(documents_, ec);
  fs::create_directories(temporary_, ec);
}

Files Files::forProfile(const std::string& profile, fs::path resourceDir) {
  if (!safeProfile(profile))
    throw std::invalid_argument("profile names use only A-Z a-z 0-9 . _ -");
  fs::path data = envDirOr("XDG_DATA_HOME", ".local/share") / "quillora" / profile;
  fs::path cache = envDirOr("XDG_CACHE_HOME", ".cache") / "quillora" / profile;
  return Files(std::move(resourceDir), data / "documents", cache / "tmp");
}

const fs::path& Files::dir(Folder folder) const {
  switch (folder) {
    case Folder::Resource:
      return resource_;
    case Folder::Documents:
      return documents_;
    case Folder::Temporary:
      break;
  }
  return temporary_;
}

std::optional<fs::path> Files::path(const std::string& name, Folder folder) const {
  // The system would cut the name at a NUL byte.
  if (name.empty() || name.find('\0') != std::string::npos) return std::nullopt;
  fs::path relative(name);
  if (relative.has_root_path()) return std::nullopt;
  // After this ".." can remain only at the front, so checking the first part is enough: "a/../b"
  // becomes "b", while "a/../../b" becomes "../b" and is refused.
  fs::path normal = relative.lexically_normal();
  if (normal.empty() || normal == ".") return std::nullopt;
  if (*normal.begin() == "..") return std::nullopt;
  return dir(folder) / normal;
}

std::optional<std::string> Files::read(const std::string& name, Folder folder) const {
  auto file = path(name, folder);
  if (!file) return std::nullopt;
  std::ifstream in(*file, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream out;
  // An empty file sets the fail bit on `out`, not on `in`, and so gives an empty string.
  out << in.rdbuf();
  if (in.bad()) return std::nullopt;
  return std::move(out).str();
}

bool Files::writeAtomic(const std::string& name, Folder folder, const std::string& content,
                        Lasting lasting) const {
  auto file = path(name, folder);
  return file && detail::writeFileAtomic(*file, content, lasting == Lasting::ToDisk);
}

bool Files::exists(const std::string& name, Folder folder) const {
  auto file = path(name, folder);
  if (!file) return false;
  // Opening also tests that the file can be read. A directory opens as well, hence the check of
  // its type.
  int fd = ::open(file->c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st {};
  bool regular = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  ::close(fd);
  return regular;
}

bool Files::remove(const std::string& name, Folder folder) const {
  auto file = path(name, folder);
  std::error_code ec;
  // False also when there was nothing to remove.
  return file && fs::remove(*file, ec);
}

}  // namespace platform
