// The game's topics and celebrities, loaded from the data files at every start. Ids are stable:
// topics carry their ids in the file, and a celebrity keeps the id it got when first loaded.
#pragma once

#include <filesystem>

#include "db.h"

namespace quillora::server {

void loadContent(Connection& db, const std::filesystem::path& categoriesFile);

}  // namespace quillora::server
