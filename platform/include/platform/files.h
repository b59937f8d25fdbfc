// The app's folders and plain file access. Documents and temporary folders are per profile, so
// two players can run side by side on one machine.
#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>

namespace platform {

enum class Folder { Resource, Documents, Temporary };

class Files {
 public:
  // resourceDir: where images/, sounds and fonts lie; documentsDir and temporaryDir are created.
  Files(std::filesystem::path resourceDir, std::filesystem::path documentsDir,
        std::filesystem::path temporaryDir);

  // The standard per-profile folders: $XDG_DATA_HOME/quillora/PROFILE/documents and
  // $XDG_CACHE_HOME/quillora/PROFILE/tmp (with the usual ~/.local/share and ~/.cache defaults).
  static Files forProfile(const std::string& profile, std::filesystem::path resourceDir);

  const std::filesystem::path& dir(Folder folder) const;
  // The path of `name` in `folder`; none when `name` is empty, absolute, or would leave the folder
  // ("..", "a/../../b"). Subfolders inside the folder are allowed ("images/x.png").
  std::optional<std::filesystem::path> path(const std::string& name, Folder folder) const;

  std::optional<std::string> read(const std::string& name, Folder folder) const;
  // How far a write must survive. ToDisk: also a crash of the whole system, so the content is
  // flushed to the disk before it replaces the old (a few milliseconds, more on a busy disk).
  // AppEnd: the game ending at any moment, which a rename alone survives; for a file written
  // very often, such as a drawing under way.
  enum class Lasting { ToDisk, AppEnd };
  // Replaces the file atomically (write to a temporary name, flush, rename): a crash mid-write
  // leaves the old content or the new, never a mix. Returns false on failure.
  bool writeAtomic(const std::string& name, Folder folder, const std::string& content,
                   Lasting lasting = Lasting::ToDisk) const;
  bool exists(const std::string& name,
              Folder folder) const;  // exists and can be opened for reading
  bool remove(const std::string& name, Folder folder) const;

 private:
  std::filesystem::path resource_, documents_, temporary_;
};

// One text per key, kept across restarts in a JSON file in the documents folder. Every write
// replaces the file atomically.
class KeyValueStore {
 public:
  explicit KeyValueStore(std::filesystem::path file);
  std::optional<std::string> get(const std::string& key) const;
  void set(const std::string& key, const std::string& value);
  void erase(const std::string& key);

 private:
  void save() const;

  std::filesystem::path file_;
  std::map<std::string, std::string> values_;
};

}  // namespace platform
