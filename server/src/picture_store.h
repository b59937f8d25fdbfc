// Where pictures live: files in the data dir with SQLite (picture_files.cpp), a table of the
// database with PostgreSQL (picture_table.cpp), so that with several instances any of them
// serves any picture. Links look the same either way: "uploads/<kind>/<random>/<name>", with
// "thumbs/" and (drawings) "social/" versions beside; names are made here, never taken from a
// request.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

#include "db.h"
#include "picture.h"

namespace quillora::server {

// An upload that is not a picture the server keeps, and why.
struct PictureRefused : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// How many uploads are decoded at once, over the whole process; set once at start.
void setPictureDecodes(int atOnce);

// What is kept of an upload: the picture re-encoded (which drops camera metadata), its
// thumbnail and, for drawings, its social copy (empty when it would be the same bytes).
struct PictureVersions {
  std::string picture, thumb, social;
};

// Checks the upload's size from its header, then decodes it and makes its versions.
PictureVersions makeVersions(const std::string& jpeg, bool drawing);

// A link of the exact form the server makes, taken apart.
struct PictureLink {
  std::string folder;   // "uploads/c/<hex>", "uploads/p/<hex>" or "uploads/test"
  std::string version;  // "", "thumbs" or "social"
  std::string name;     // "drawing.jpg", "photo.jpg" or "nophoto.jpg"
};
std::optional<PictureLink> parsePictureLink(const std::string& link);

class PictureStore {
 public:
  virtual ~PictureStore() = default;

  // Keeps a new picture under a new link and runs `record` (which writes the rows naming the
  // link) in one transaction with whatever the store writes there. When `record` throws,
  // nothing of the picture is left. Gives the link.
  virtual std::string keep(Connection& db, const PictureVersions& versions, bool drawing,
                           const std::function<void(const std::string& link)>& record) = 0;

  // Runs `record` in a transaction; it gives the link of the picture it took down (or nothing),
  // whose versions go with that commit.
  virtual std::optional<std::string> remove(
      Connection& db, const std::function<std::optional<std::string>()>& record) = 0;

  // The bytes at a link of the form the server makes, when the picture is there.
  virtual std::optional<std::string> read(Connection& db, const std::string& link) = 0;

  // At start: the placeholder picture, and what interrupted uploads left.
  virtual void prepare(Connection& db) = 0;
};

// Files under the data dir, written whole before their rows commit.
std::unique_ptr<PictureStore> filePictures(const std::filesystem::path& dataDir);
// Rows of the `pictures` table, written in the same commit as the rows naming them.
std::unique_ptr<PictureStore> tablePictures();
// The store that goes with the engine.
std::unique_ptr<PictureStore> pictureStoreFor(Engine engine, const std::filesystem::path& dataDir);

// The placeholder portrait of players without a picture, and its thumbnail.
PictureVersions placeholderVersions();

// A new folder name for a picture: 128 random bits.
std::string newPictureFolder(bool drawing);
inline std::string pictureName(bool drawing) {
  return drawing ? "drawing.jpg" : "photo.jpg";
}

// Makes the data dir and everything in it the server user's only, and removes ".part" files.
void securePermissions(const std::filesystem::path& dataDir);

}  // namespace quillora::server
