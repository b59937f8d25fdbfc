// Where pictures live on disk: data/uploads/<kind>/<random>/, with thumbs/ and social/ beside
// the picture. Names are made here, never taken from a request. Files and folders are the
// server user's only.
#pragma once

#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>

#include "db.h"
#include "picture.h"

namespace quillora::server {

struct StoredPicture {
  std::string link;  // relative to api/v1/, e.g. "uploads/c/<hex>/drawing.jpg"
};

// An upload that is not a picture the server keeps, and why.
struct PictureRefused : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// How many uploads are decoded at once, over the whole process; set once at start.
void setPictureDecodes(int atOnce);

// Checks the upload's size from its header, decodes it, and writes the re-encoded picture, its
// thumbnail and (for drawings) its social copy, each completely and under its final name by
// rename, before the caller records it. A social copy that would equal the picture is the same
// file. Whatever was written is removed again when a step fails.
StoredPicture storePicture(const std::filesystem::path& dataDir, const std::string& jpeg,
                           bool drawing);

// The file behind a link, when the link has the exact form the server makes.
std::optional<std::filesystem::path> pictureFile(const std::filesystem::path& dataDir,
                                                 const std::string& link);

// Removes a picture with all its versions.
void deletePicture(const std::filesystem::path& dataDir, const std::string& link);

void ensurePlaceholder(const std::filesystem::path& dataDir);

// At start: removes what interrupted uploads left (".part" files, folders no picture row names)
// and makes the data dir and everything in it the server user's only.
void tidyDataDir(const std::filesystem::path& dataDir, Connection& db);

}  // namespace quillora::server
