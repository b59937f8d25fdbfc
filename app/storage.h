// What the app keeps on the device: "savedata", the stored device token, and the file test the
// screens use on cached pictures. Plus the Base64 behind the game server's Basic authorization.
#pragma once

#include <optional>
#include <string>

#include <nlohmann/json.hpp>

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

// True when `fileName` exists in `folder` and can be read; false also when no path can be formed.
// Throws std::invalid_argument "fileName is missing" for an empty name.
bool fileExists(const std::string& fileName, platform::Folder folder = platform::Folder::Temporary);

std::string encodeBase64(const std::string& bytes);
// "Basic " + Base64 of "user:password".
std::string basicAuthorization(const std::string& user, const std::string& password);
