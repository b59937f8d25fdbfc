// What the app keeps on the device: "savedata", the stored device token, the drawings not sent
// yet, and the file test the screens use on cached pictures. Plus the Base64 behind the game
// server's Basic authorization.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/canvas.h"
#include "platform/files.h"

// "savedata" in the documents folder as a JSON object; none when missing or not an object.
std::optional<nlohmann::json> readSaveData();
// Replaces "savedata" atomically; false when it could not be written.
bool writeSaveData(const nlohmann::json& data);
// Writes the identity the sign-in brought: `player_id`, `installid` and `fbid` from the globals.
bool saveIdentity();

// Start-up's last step: take `installid` and `fbid` from "savedata", or on a first run (or a
// "savedata" without an `installid`) make a new identifier and write it with an empty `fbid`.
void restoreLocalIdentity();

// The push device token kept under "device_token"; none when never stored.
std::optional<std::string> readDeviceToken();
void writeDeviceToken(const std::string& token);

// The signed-in player's unsent drawing of each game session (unsent_drawing.h), one file per
// session in "unsent/" in the documents folder, each replaced atomically. Reading gives none for a
// missing file and for one that is too big, damaged, or another player's or session's.
std::optional<std::vector<platform::Stroke>> readUnsentDrawing(const std::string& sessionId);
// An empty drawing leaves no file. False when it could not be written.
bool writeUnsentDrawing(const std::string& sessionId, const std::vector<platform::Stroke>& strokes);
void dropUnsentDrawing(const std::string& sessionId);
// Drops the player's unsent drawings of every session but `sessionIds` (where the player's
// drawing is still awaited); other players' on the device stay.
void keepUnsentDrawings(const std::vector<std::string>& sessionIds);

// True when `fileName` exists in `folder` and can be read; false also when no path can be formed.
// Throws std::invalid_argument "fileName is missing" for an empty name.
bool fileExists(const std::string& fileName, platform::Folder folder = platform::Folder::Temporary);

std::string encodeBase64(const std::string& bytes);
// "Basic " + Base64 of "user:password".
std::string basicAuthorization(const std::string& user, const std::string& password);
