// The game's tables. Created on first start; later starts find them in place.
#pragma once

#include <string>

#include "db.h"

namespace quillora::server {

// Also brings the tables of an older data dir up to date; `blobKey` is the data dir's key that
// blobids are made with (see blobidFor).
void createSchema(Connection& db, const std::string& blobKey);

}  // namespace quillora::server
