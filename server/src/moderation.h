// The moderation team's tools and the developer's challenge maker, run from the command line
// against a data dir.
#pragma once

#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "db.h"

namespace quillora::server {

// Reported pictures still on show, oldest report first.
nlohmann::json reportedContents(Connection& db);

// Takes a picture down: the files go, galleries drop it, and a session waiting for its guess
// goes back to the drawer's turn. False when there is no such picture.
bool removeContent(Connection& db, const std::filesystem::path& dataDir, int64_t contentId);

// A status 0 challenge from one player to another, by Facebook id. Gives the new session's id.
// The names, when given, say in an error who has not signed in.
int64_t createChallenge(Connection& db, const std::string& fromFbid, const std::string& toFbid,
                        std::optional<int64_t> category, const std::string& fromName = "",
                        const std::string& toName = "");

// The challenged player hears of the challenge as of any new game, so that their menu shows it at
// once. The serving process's push stand-in keeps its notifications where a command reaches them:
// beside the game's tables on PostgreSQL (every instance is told at the commit), else in the
// data dir's push.db, where the stand-in looks for what another process queued.
void announceChallenge(Database& database, const std::filesystem::path& dataDir, int64_t session);

}  // namespace quillora::server
