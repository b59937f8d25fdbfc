/*
 * Builds a Settings in layers: the built-in table, then the override's keys, then the flags, and
 * only then are the fields read out. That order matters because the sign-in and push addresses may
 * be derived from the final serverRoot. loadSettings lets errors through to its caller, while
 * buildSettings catches them and falls back to the built-in table.
 */
#include "startup/settings.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "platform/json_reader.h"
#include "quillora/wire.h"

extern const char* const kBuiltInSettingsJson;

namespace {

nlohmann::json parseTable(const std::string& text, const std::string& what) {
  auto table = platform::readJsonObject(text);
  if (!table) throw std::runtime_error(what + " is not a JSON object");
  return *table;
}

// Missing and null both read as "", and a number is accepted as its JSON text, so an id written as
// 123 gives "123".
std::string text(const nlohmann::json& table, const char* key) {
  auto it = table.find(key);
  if (it == table.end() || it->is_null()) return "";
  return it->is_string() ? it->get<std::string>() : it->dump();
}

std::string withSlash(std::string address) {
  if (!address.empty() && address.back() != '/') address += '/';
  return address;
}

}  // namespace

Settings makeSettings(const std::string& builtInJson, const std::string& overrideJson,
                      const std::vector<std::string>& args) {
  auto table = parseTable(builtInJson, "the built-in settings");
  // The merge is by top-level key: a key in the override replaces the built-in value, and keys it
  // leaves out keep theirs.
  if (!overrideJson.empty()) table.update(parseTable(overrideJson, "QUILLORA_SETTINGS"));

  Settings s;
  for (std::size_t i = 0; i < args.size(); ++i) {
    // Both tests are made before ++i steps onto the value, so a value that looks like a flag is
    // not read as one. A repeated flag overwrites the earlier value.
    const bool server = args[i] == "--server", ca = args[i] == "--ca-file";
    if (!server && !ca) continue;
    if (i + 1 >= args.size()) throw std::runtime_error(args[i] + " needs a value");
    if (server) table["serverRoot"] = args[++i];
    if (ca) s.caFile = args[++i];
  }

  s.serverRoot = withSlash(text(table, "serverRoot"));
  s.apiUser = text(table, "apiUser");
  s.apiPassword = text(table, "apiPassword");
  s.fbAppId = text(table, "fbAppId");
  s.fbDevAppSecret = text(table, "fbDevAppSecret");
  s.graphBase = withSlash(text(table, "graphBase"));
  s.pushBase = withSlash(text(table, "pushBase"));
  if (s.graphBase.empty()) s.graphBase = s.serverRoot + quillora::wire::kGraphStandInPath;
  if (s.pushBase.empty()) s.pushBase = s.serverRoot + quillora::wire::kPushStandInPath;
  s.pushAppId = text(table, "pushAppId");
  s.adUnitIos = text(table, "adUnitIos");
  s.adUnitOther = text(table, "adUnitOther");
  s.googleSenderId = text(table, "googleSenderId");
  s.website = text(table, "website");
  s.supportEmail = text(table, "supportEmail");
  return s;
}

Settings loadSettings(const std::vector<std::string>& args) {
  std::string overrides;
  if (const char* file = std::getenv("QUILLORA_SETTINGS"); file && *file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) throw std::runtime_error(std::string("cannot read QUILLORA_SETTINGS file ") + file);
    std::ostringstream content;
    content << in.rdbuf();
    overrides = content.str();
  }
  return makeSettings(kBuiltInSettingsJson, overrides, args);
}

// The static is filled on the first call and kept for the run, so a later change to
// QUILLORA_SETTINGS has no effect here.
const Settings& buildSettings() {
  static const Settings settings = [] {
    try {
      return loadSettings({});
    } catch (const std::exception&) {
      return makeSettings(kBuiltInSettingsJson, "", {});
    }
  }();
  return settings;
}
