// The game's tables, for either engine. The server makes them on first start and brings an
// older set up to date at every start, one numbered step at a time, each recorded in
// `schema_version`; several instances starting at once on one PostgreSQL take turns.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "db.h"

namespace quillora::server {

// Makes or migrates the tables, and gives the key blobids are made with (see blobidFor): kept in
// the data dir's `blobid.key` with SQLite; with PostgreSQL kept in the database, so that every
// instance gives a player the same blobid.
std::string createSchema(Connection& db, const std::filesystem::path& dataDir);

// One step of a schema: `version` counts up from 1.
struct Migration {
  int version;
  std::function<void(Connection&)> apply;
};
// The steps of each engine, oldest first. SQLite's first brings data dirs of earlier releases
// (which had no version table) up to date with `blobKey`.
std::vector<Migration> sqliteMigrations(const std::string& blobKey);
std::vector<Migration> postgresMigrations();

}  // namespace quillora::server
