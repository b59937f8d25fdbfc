/*
 * Keeps the player's identity in a JSON file and the push token in the key-value store, and
 * encodes the Basic authorization header. Identity passes between "savedata" and `globals`:
 * restoreLocalIdentity() loads or creates it at start-up, and saveIdentity() writes it in full.
 * `services` must be wired first, as the file functions use `services.files` without a null test.
 */
#include "storage.h"

#include <stdexcept>

#include "globals.h"
#include "services.h"
#include "uuid.h"

namespace {

const char* const kSaveData = "savedata";
const char* const kDeviceToken = "device_token";

// Accepts a number as well as a string, so an id stored as 123 reads as "123". Other types and
// missing keys give "".
std::string textOf(const nlohmann::json& data, const char* key) {
  auto it = data.find(key);
  if (it == data.end()) return "";
  if (it->is_string()) return it->get<std::string>();
  return it->is_number() ? it->dump() : "";
}

}  // namespace

std::optional<nlohmann::json> readSaveData() {
  auto content = services.files->read(kSaveData, platform::Folder::Documents);
  if (!content) return std::nullopt;
  // With exceptions turned off, broken JSON yields a discarded value, which is not an object and
  // so ends as none on the next line.
  auto data = nlohmann::json::parse(*content, nullptr, false);
  if (!data.is_object()) return std::nullopt;
  return data;
}

bool writeSaveData(const nlohmann::json& data) {
  return services.files->writeAtomic(kSaveData, platform::Folder::Documents, data.dump());
}

bool saveIdentity() {
  return writeSaveData(
      {{"player_id", globals.player_id}, {"installid", globals.installid}, {"fbid", globals.fbid}});
}

// An `installid` is what makes the stored data count; without one, any stored `fbid` is ignored
// and the file is rewritten with just these two keys. A failed write is not reported, and the new
// identifier still serves this run.
void restoreLocalIdentity() {
  auto data = readSaveData();
  if (data && !textOf(*data, "installid").empty()) {
    globals.installid = textOf(*data, "installid");
    globals.fbid = textOf(*data, "fbid");
    return;
  }
  globals.installid = getUUID();
  globals.fbid = "";
  writeSaveData({{"installid", globals.installid}, {"fbid", globals.fbid}});
}

// Tolerates a missing store: reading gives none, and writeDeviceToken() then does nothing.
std::optional<std::string> readDeviceToken() {
  if (!services.store) return std::nullopt;
  return services.store->get(kDeviceToken);
}

void writeDeviceToken(const std::string& token) {
  if (services.store) services.store->set(kDeviceToken, token);
}

bool fileExists(const std::string& fileName, platform::Folder folder) {
  if (fileName.empty()) throw std::invalid_argument("fileName is missing");
  return services.files->exists(fileName, folder);
}

// Packs three bytes into 24 bits and emits them as four 6-bit indexes: "a:b" gives 24, 19, 41, 34,
// hence "YTpi". Empty input gives an empty string.
std::string encodeBase64(const std::string& bytes) {
  static const char kAlphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  // Rounds up to whole groups of three: 4 bytes need (4 + 2) / 3 * 4 = 8 characters.
  out.reserve((bytes.size() + 2) / 3 * 4);
  for (std::size_t i = 0; i < bytes.size(); i += 3) {
    const std::size_t n = std::min<std::size_t>(3, bytes.size() - i);
    unsigned chunk = 0;
    // Missing bytes count as zero. The unsigned cast matters for bytes of 128 and above, which
    // could otherwise sign-extend and overwrite the bits already collected.
    for (std::size_t k = 0; k < 3; ++k)
      chunk = chunk << 8 | (k < n ? static_cast<unsigned char>(bytes[i + k]) : 0u);
    // n bytes fill n + 1 characters and the rest is padding, so the single byte "a" becomes
    // "YQ==".
    for (std::size_t k = 0; k < 4; ++k)
      out += k <= n ? kAlphabet[(chunk >> (18 - 6 * k)) & 63] : '=';
  }
  return out;
}

std::string basicAuthorization(const std::string& user, const std::string& password) {
  return "Basic " + encodeBase64(user + ":" + password);
}
