// Where pictures live on disk: data/uploads/<kind>/<random>/, with thumbs/ and social/ beside
// the picture. Names are made here, never taken from a request.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "picture.h"

namespace quillora::server {

struct StoredPicture {
  std::string link;  // relative to api/v1/, e.g. "uploads/c/<hex>/drawing.jpg"
};

// Writes the picture, its thumbnail and (for drawings) its social copy, each completely and
// under its final name by rename, before the caller records it.
StoredPicture storePicture(const std::filesystem::path& dataDir, const Image& image, bool drawing);

// The file behind a link, when the link has the exact form the server makes.
std::optional<std::filesystem::path> pictureFile(const std::filesystem::path& dataDir,
                                                 const std::string& link);

// Removes a picture with all its versions.
void deletePicture(const std::filesystem::path& dataDir, const std::string& link);

void ensurePlaceholder(const std::filesystem::path& dataDir);

}  // namespace quillora::server
