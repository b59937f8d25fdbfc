/*
 * Keeps the player's identity, the push device token and unsent drawings on the device. The
 * identity is one JSON file, the token lives in the key-value store, and each unsent drawing has
 * its own file named from hashes of the player's and the session's ids. Reading, writing and
 * dropping a drawing build the same path from globals.player_id, so they must run under the same
 * player to meet the same file, and they do nothing while no player is known. The services
 * pointers must be filled first; only the store may be null.
 */
#include "storage/storage.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <stdexcept>

#include "globals.h"
#include "services.h"
#include "storage/unsent_drawing.h"
#include "storage/uuid.h"

namespace {

const char* const kSaveData = "savedata";
const char* const kDeviceToken = "device_token";

// A number is returned as its JSON text, so an id stored unquoted still reads; any other type
// counts as absent.
std::string textOf(const nlohmann::json& data, const char* key) {
  auto it = data.find(key);
  if (it == data.end()) return "";
  if (it->is_string()) return it->get<std::string>();
  return it->is_number() ? it->dump() : "";
}

const char* const kUnsentFolder = "unsent";

// Names of a fixed, short length whatever the ids hold: a hash of each id. Two ids that share
// one only share the file, which holds the ids it is for.
std::string hashed(const std::string& id) {
  // The multiplication wraps at 64 bits, which is well defined for unsigned values. These names
  // outlast the run: with other constants, drawings already on the device would no longer be
  // found.
  std::uint64_t hash = 14695981039346656037ull;
  for (unsigned char c : id) hash = (hash ^ c) * 1099511628211ull;
  // Sixteen hex digits and the terminating null.
  char out[17];
  std::snprintf(out, sizeof out, "%016llx", static_cast<unsigned long long>(hash));
  return out;
}

// Every file of the player's starts with this, then the session's part.
std::string unsentPrefix() {
  return hashed(globals.player_id) + "-";
}

std::string unsentName(const std::string& sessionId) {
  return unsentPrefix() + hashed(sessionId) + ".drawing";
}

// Gives "unsent/", 16 hex digits, a dash, 16 more and ".drawing".
std::string unsentPath(const std::string& sessionId) {
  return std::string(kUnsentFolder) + "/" + unsentName(sessionId);
}

}  // namespace

std::optional<nlohmann::json> readSaveData() {
  auto content = services.files->read(kSaveData, platform::Folder::Documents);
  if (!content) return std::nullopt;
  // With exceptions turned off, malformed text parses to a discarded value, which the is_object
  // test below turns into none.
  auto data = nlohmann::json::parse(*content, nullptr, false);
  if (!data.is_object()) return std::nullopt;
  return data;
}

bool writeSaveData(const nlohmann::json& data) {
  return services.files->writeAtomic(kSaveData, platform::Folder::Documents, data.dump());
}

// Replaces the whole file, so keys other than these three are lost.
bool saveIdentity() {
  return writeSaveData(
      {{"player_id", globals.player_id}, {"installid", globals.installid}, {"fbid", globals.fbid}});
}

void restoreLocalIdentity() {
  auto data = readSaveData();
  // An installid that is missing, empty or neither text nor number leads to a new identity, and
  // then the stored fbid is given up as well.
  if (data && !textOf(*data, "installid").empty()) {
    globals.installid = textOf(*data, "installid");
    globals.fbid = textOf(*data, "fbid");
    return;
  }
  globals.installid = getUUID();
  globals.fbid = "";
  writeSaveData({{"installid", globals.installid}, {"fbid", globals.fbid}});
}

std::optional<std::string> readDeviceToken() {
  if (!services.store) return std::nullopt;
  return services.store->get(kDeviceToken);
}

void writeDeviceToken(const std::string& token) {
  if (services.store) services.store->set(kDeviceToken, token);
}

std::optional<std::vector<platform::Stroke>> readUnsentDrawing(const std::string& sessionId) {
  if (globals.player_id.empty() || sessionId.empty()) return std::nullopt;
  auto path = services.files->path(unsentPath(sessionId), platform::Folder::Documents);
  std::error_code ec;
  // The size is tested before the read so that an oversized file is never loaded. The call that
  // takes ec does not throw, and for a missing file it sets ec.
  if (!path || std::filesystem::file_size(*path, ec) > unsentMaxBytes() || ec) return std::nullopt;
  auto bytes = services.files->read(unsentPath(sessionId), platform::Folder::Documents);
  if (!bytes) return std::nullopt;
  auto drawing = decodeUnsentDrawing(*bytes);
  // The ids inside the file decide whose drawing it is, because different ids can hash to the same
  // name.
  if (!drawing || drawing->player_id != globals.player_id || drawing->session_id != sessionId)
    return std::nullopt;
  return std::move(drawing->strokes);
}

bool writeUnsentDrawing(const std::string& sessionId,
                        const std::vector<platform::Stroke>& strokes) {
  if (globals.player_id.empty() || sessionId.empty()) return false;
  // No strokes means nothing to keep: an old file would otherwise bring back a drawing that has
  // since been emptied.
  if (strokes.empty()) {
    dropUnsentDrawing(sessionId);
    return true;
  }
  // Written at every lifted finger: the game may end at any moment, which the rename alone
  // survives, while a flush to the disk each time would hold up the next stroke.
  return services.files->writeAtomic(unsentPath(sessionId), platform::Folder::Documents,
                                     encodeUnsentDrawing(globals.player_id, sessionId, strokes),
                                     platform::Files::Lasting::AppEnd);
}

void dropUnsentDrawing(const std::string& sessionId) {
  if (globals.player_id.empty() || sessionId.empty()) return;
  services.files->remove(unsentPath(sessionId), platform::Folder::Documents);
}

// Removes the current player's drawings for sessions not in the list; an empty list removes them
// all. Files of other players on the device have another prefix and stay.
void keepUnsentDrawings(const std::vector<std::string>& sessionIds) {
  if (globals.player_id.empty()) return;
  std::vector<std::string> kept;
  for (const auto& id : sessionIds) kept.push_back(unsentName(id));
  const std::string prefix = unsentPrefix();
  const auto folder = services.files->dir(platform::Folder::Documents) / kUnsentFolder;
  std::error_code ec;
  // Paths are collected first and removed afterwards, since whether a running directory iteration
  // notices removals is unspecified. If the folder does not exist, ec is set and the loop does not
  // run.
  std::vector<std::filesystem::path> dropped;
  for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end;
       it.increment(ec)) {
    const std::string name = it->path().filename().string();
    // Also what a write cut short left beside a file of the player's.
    if (name.rfind(prefix, 0) == 0 && std::find(kept.begin(), kept.end(), name) == kept.end())
      dropped.push_back(it->path());
  }
  for (const auto& path : dropped) std::filesystem::remove(path, ec);
}

bool fileExists(const std::string& fileName, platform::Folder folder) {
  if (fileName.empty()) throw std::invalid_argument("fileName is missing");
  return services.files->exists(fileName, folder);
}

std::string encodeBase64(const std::string& bytes) {
  static const char kAlphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  // Four characters for each started group of three bytes: 4 bytes give (4 + 2) / 3 * 4 = 8.
  out.reserve((bytes.size() + 2) / 3 * 4);
  for (std::size_t i = 0; i < bytes.size(); i += 3) {
    const std::size_t n = std::min<std::size_t>(3, bytes.size() - i);
    unsigned chunk = 0;
    for (std::size_t k = 0; k < 3; ++k)
      chunk = chunk << 8 | (k < n ? static_cast<unsigned char>(bytes[i + k]) : 0u);
    // A group of n bytes fills n + 1 characters and the rest is padding. For "Ma", n is 2 and
    // chunk is 0x4D6100, which gives "TWE" and one "=".
    for (std::size_t k = 0; k < 4; ++k)
      out += k <= n ? kAlphabet[(chunk >> (18 - 6 * k)) & 63] : '=';
  }
  return out;
}

std::string basicAuthorization(const std::string& user, const std::string& password) {
  return "Basic " + encodeBase64(user + ":" + password);
}
