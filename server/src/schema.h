// The game's tables. Created on first start; later starts find them in place.
#pragma once

#include "db.h"

namespace quillora::server {

void createSchema(Connection& db);

}  // namespace quillora::server
