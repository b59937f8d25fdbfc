// Pictures as files under the data dir: data/uploads/<kind>/<random>/, with thumbs/ and social/
// beside the picture. Every file is written completely (temporary name, fsync, rename) before the
// rows naming it commit; a commit that fails removes them again. Files and folders are the
// server user's only.
#include <fcntl.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <unordered_set>

#include "picture_store.h"
#include "quillora/wire.h"

namespace quillora::server {

namespace fs = std::filesystem;

namespace {
constexpr auto kPrivateFolder = fs::perms::owner_all;

void makeFolder(const fs::path& dir) {
  fs::create_directories(dir);
  fs::permissions(dir, kPrivateFolder);
}

void writeWhole(const fs::path& path, const std::string& bytes) {
  makeFolder(path.parent_path());
  fs::path temp = path;
  temp += ".part";
  int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) throw std::runtime_error("cannot write picture");
  size_t done = 0;
  while (done < bytes.size()) {
    auto n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n <= 0) {
      ::close(fd);
      fs::remove(temp);
      throw std::runtime_error("cannot write picture");
    }
    done += static_cast<size_t>(n);
  }
  ::fsync(fd);
  ::close(fd);
  fs::rename(temp, path);
}

class FilePictures final : public PictureStore {
 public:
  explicit FilePictures(fs::path dataDir) : dataDir_(std::move(dataDir)) {}

  std::string keep(Connection& db, const PictureVersions& versions, bool drawing,
                   const std::function<void(const std::string&)>& record) override {
    const std::string folder = newPictureFolder(drawing);
    const std::string name = pictureName(drawing);
    const fs::path dir = dataDir_ / folder;
    try {
      makeFolder(dir);
      writeWhole(dir / "thumbs" / name, versions.thumb);
      if (drawing && !versions.social.empty()) writeWhole(dir / "social" / name, versions.social);
      writeWhole(dir / name, versions.picture);
      if (drawing && versions.social.empty()) {
        // Already 640 wide or more: the social copy would be the same bytes, so it is the same
        // file.
        makeFolder(dir / "social");
        fs::create_hard_link(dir / name, dir / "social" / name);
      }
      const std::string link = folder + "/" + name;
      transaction(db, [&] { record(link); });
      return link;
    } catch (...) {
      std::error_code ignored;
      fs::remove_all(dir, ignored);
      throw;
    }
  }

  std::optional<std::string> remove(
      Connection& db, const std::function<std::optional<std::string>()>& record) override {
    std::optional<std::string> link;
    transaction(db, [&] { link = record(); });
    const auto parsed = link ? parsePictureLink(*link) : std::nullopt;
    if (parsed && parsed->folder != "uploads/test") {
      std::error_code ignored;
      fs::remove_all(dataDir_ / parsed->folder, ignored);
    }
    return link;
  }

  std::optional<std::string> read(Connection&, const std::string& link) override {
    // Only a regular file at an address of the exact form the server makes.
    std::error_code ec;
    if (!parsePictureLink(link) || !fs::is_regular_file(dataDir_ / link, ec)) return std::nullopt;
    std::ifstream in(dataDir_ / link, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    if (!in || bytes.str().empty()) return std::nullopt;
    return std::move(bytes).str();
  }

  void prepare(Connection& db) override {
    if (const fs::path file = dataDir_ / wire::kPlaceholderLink; !fs::exists(file)) {
      const auto placeholder = placeholderVersions();
      writeWhole(dataDir_ / "uploads/test/thumbs/nophoto.jpg", placeholder.thumb);
      writeWhole(file, placeholder.picture);
    }
    removeLeftovers(db);
  }

 private:
  // Picture folders no row names: what an upload interrupted before its commit left.
  void removeLeftovers(Connection& db) {
    std::unordered_set<std::string> kept;
    {
      auto rows = db.query("SELECT link FROM usercontents WHERE removed = 0");
      while (rows.step()) kept.insert(fs::path(rows.text(0)).parent_path().string());
    }
    std::error_code ec;
    for (const auto& kind : {"c", "p"}) {
      const fs::path root = dataDir_ / "uploads" / kind;
      if (!fs::is_directory(root, ec)) continue;
      for (const auto& entry : fs::directory_iterator(root, ec)) {
        const std::string folder =
            std::string("uploads/") + kind + "/" + entry.path().filename().string();
        if (!kept.contains(folder)) fs::remove_all(entry.path(), ec);
      }
    }
  }

  fs::path dataDir_;
};
}  // namespace

std::unique_ptr<PictureStore> filePictures(const fs::path& dataDir) {
  return std::make_unique<FilePictures>(dataDir);
}

}  // namespace quillora::server
