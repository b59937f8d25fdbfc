/*
 * Starts the game on a headless engine and lets a test play the server: requests wait in the
 * scripted network until they are answered or failed by a piece of their address. The constructor
 * wires the global services to this object's own members, and the destructor empties them again.
 * launch() resets the globals before start-up, so signedIn() has to come after it or its session
 * state is lost.
 */
#include "test_game.h"

#include "startup/startup.h"

extern const char* const kBuiltInSettingsJson;

namespace {

platform::HeadlessOptions headlessOptions(int scale) {
  platform::HeadlessOptions options;
  options.resourceDir = QUILLORA_ASSET_DIR;
  options.scale = scale;
  return options;
}

}  // namespace

TestGame::TestGame(bool launchNow, int scale)
    : app_(headlessOptions(scale)), net_(&app_.network()) {
  settings_ = makeSettings(kBuiltInSettingsJson, "", {"--server", "https://127.0.0.1:8443/"});
  facebook_.setGraphBase(settings_.graphBase);
  wireServices(app_.engine(), &facebook_, [this](int number) { push_.setBadgeNumber(number); });
  if (launchNow) launch();
}

TestGame::~TestGame() {
  // This runs before the members are destroyed, so the services are emptied while the engine and
  // facebook_ they were wired to still exist.
  services = Services{};
}

void TestGame::launch() {
  if (launched_) return;
  launched_ = true;
  resetGlobals();
  startUp(app_.engine(), settings_, push_, nlohmann::json::object());
  app_.advance(0);
}

std::optional<platform::RecordedRequest> TestGame::open(const std::string& suffix) const {
  const auto requests = net_->open();
  // An address ending in the suffix wins over an earlier one that merely contains it: "players/1"
  // picks ".../players/1" even when ".../players/1/games" was opened first. The size check keeps
  // the subtraction from wrapping round for shorter addresses.
  for (const auto& request : requests)
    if (request.url.size() >= suffix.size() &&
        request.url.compare(request.url.size() - suffix.size(), suffix.size(), suffix) == 0)
      return request;
  for (const auto& request : requests)
    if (request.url.find(suffix) != std::string::npos) return request;
  return std::nullopt;
}

std::vector<platform::RecordedRequest> TestGame::made(const std::string& part) const {
  std::vector<platform::RecordedRequest> found;
  for (const auto& request : net_->requests())
    if (request.url.find(part) != std::string::npos) found.push_back(request);
  return found;
}

void TestGame::reply(const std::string& suffix, int status, const nlohmann::json& body) {
  replyText(suffix, status, body.dump());
}

void TestGame::replyText(const std::string& suffix, int status, const std::string& body) {
  auto request = open(suffix);
  // A failed ASSERT returns from this function only; the calling test is marked failed but runs
  // on.
  ASSERT_TRUE(request) << "no open request for " << suffix;
  app_.network().complete(request->id, status, body);
  app_.advance(0);
}

void TestGame::failRequest(const std::string& suffix) {
  auto request = open(suffix);
  ASSERT_TRUE(request) << "no open request for " << suffix;
  app_.network().fail(request->id);
  app_.advance(0);
}

void TestGame::signedIn(const nlohmann::json& record) {
  nlohmann::json player = {{"id", "1"},         {"fbid", "1001"},
                           {"termsagreed", 1},  {"image", "uploads/test/nophoto.jpg"},
                           {"installid", ""},   {"blobid", "blob-1"},
                           {"devicetoken", ""}, {"platform", 1}};
  player.update(record);
  globals.player_id = player["id"].get<std::string>();
  globals.fbid = player["fbid"].get<std::string>();
  // A null or other non-number in the record leaves the value empty, while 0 is kept as 0.
  globals.termsagreed = player["termsagreed"].is_number() ? player["termsagreed"].get<long long>()
                                                          : std::optional<long long>();
  globals.username = globals.fbid;
  globals.access_token = "token-1";
  globals.blobid = player["blobid"].get<std::string>();
  globals.playerimage = player["image"].get<std::string>();
  (*globals.authheads)["blobid"] = *globals.blobid;
  (*globals.authheads)["fbtoken"] = *globals.access_token;
}
