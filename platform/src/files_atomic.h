// Writing a whole file so that readers see the old content or the new, never a mix.
#pragma once

#include <filesystem>
#include <string>

namespace platform::detail {

// Writes `content` to a temporary file beside `target`, flushes it to disk (unless `toDisk` is
// false) and renames it over `target`. Creates missing parent folders. Returns false (and leaves
// `target` as it was) on failure.
bool writeFileAtomic(const std::filesystem::path& target, const std::string& content,
                     bool toDisk = true);

// A new, empty, uniquely named file beside `target` (open for writing): its descriptor and path.
// The descriptor is -1 when none could be made.
struct TempFile {
  int fd = -1;
  std::filesystem::path path;
};
TempFile makeTempBeside(const std::filesystem::path& target);

}  // namespace platform::detail
