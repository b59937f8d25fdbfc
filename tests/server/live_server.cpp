#include "live_server.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <fstream>

#include "picture.h"
#include "util.h"

namespace quillora::test {

namespace {
std::atomic<int> serial{0};
}

LiveServer::LiveServer(const nlohmann::json& settings) {
  dir_ = std::filesystem::path(testing::TempDir()) /
         ("quillora-server-" + std::to_string(getpid()) + "-" + std::to_string(serial++));
  std::filesystem::remove_all(dir_);
  std::filesystem::create_directories(dir_);
  // Short polls keep a test that waits for a notification quick.
  nlohmann::json all = {{"pushPollHoldMs", 5000}, {"startingCoins", 400}};
  all.update(settings);
  std::ofstream(dir_ / "server-test.json") << all.dump();
  start();
}

LiveServer::~LiveServer() {
  server_.reset();
  std::filesystem::remove_all(dir_);
}

void LiveServer::start() {
  server::ServerOptions options;
  options.dataDir = dir_;
  options.serverSettingsFile = dir_ / "server-test.json";
  options.log = false;
  server_ = std::make_unique<server::GameServer>(options);
  server_->start();
}

void LiveServer::restart() {
  server_.reset();
  start();
}

std::unique_ptr<httplib::SSLClient> LiveServer::client() const {
  auto client = std::make_unique<httplib::SSLClient>("127.0.0.1", server_->port());
  client->enable_server_certificate_verification(true);
  client->set_ca_cert_path(server_->certFile().c_str());
  return client;
}

std::string LiveServer::basic() const {
  const auto& settings = server_->settings();
  return "Basic " + server::base64Encode(settings.apiUser() + ":" + settings.apiPassword());
}

httplib::Headers LiveServer::headers(const Player* as) const {
  httplib::Headers h{{"Authorization", basic()}};
  if (as) {
    h.emplace("blobid", as->blobid);
    h.emplace("fbtoken", as->token);
  }
  return h;
}

namespace {
Reply toReply(const httplib::Result& res) {
  Reply reply;
  if (!res) return reply;
  reply.status = res->status;
  reply.raw = res->body;
  reply.body = nlohmann::json::parse(res->body, nullptr, false);
  return reply;
}
}  // namespace

Reply LiveServer::get(const std::string& path, const Player* as) {
  return toReply(client()->Get(("/api/v1/" + path).c_str(), headers(as)));
}

Reply LiveServer::post(const std::string& path, const std::string& body, const Player* as) {
  return toReply(client()->Post(("/api/v1/" + path).c_str(), headers(as), body,
                                "application/x-www-form-urlencoded"));
}

Reply LiveServer::upload(const Player& as, const std::string& jpeg, const httplib::Params& fields) {
  httplib::MultipartFormDataItems items{{"file", jpeg, "drawing.jpg", "image/jpeg"}};
  for (const auto& [name, value] : fields) items.push_back({name, value, "", ""});
  return toReply(client()->Post("/api/v1/usercontents", headers(&as), items));
}

Reply LiveServer::raw(const std::string& method, const std::string& path, const httplib::Headers& h,
                      const std::string& body) {
  auto c = client();
  if (method == "GET") return toReply(c->Get(path.c_str(), h));
  if (method == "PUT") return toReply(c->Put(path.c_str(), h, body, "application/json"));
  return toReply(c->Post(path.c_str(), h, body, "application/x-www-form-urlencoded"));
}

std::pair<std::string, std::string> LiveServer::graphUser(const std::string& who) {
  const auto& s = server_->settings();
  const std::string appToken = s.fbAppId() + "|" + s.server.value("fbAppSecret", "");
  auto c = client();
  auto list = c->Get(("/graph/dev/test-users?access_token=" + appToken).c_str());
  EXPECT_TRUE(list && list->status == 200);
  const auto users = nlohmann::json::parse(list->body);
  for (const auto& user : users["data"]) {
    if (user["short_name"] == who) return {user["id"], user["access_token"]};
  }
  auto made = c->Post(("/graph/" + s.fbAppId() + "/accounts/test-users").c_str(),
                      httplib::Params{{"name", who}, {"access_token", appToken}});
  EXPECT_TRUE(made && made->status == 200);
  auto user = nlohmann::json::parse(made->body);
  return {user["id"], user["access_token"]};
}

Player LiveServer::signIn(const std::string& who, const std::string& deviceToken) {
  auto [fbid, token] = graphUser(who);
  auto reply = post("players/findbyfb/" + fbid, form({{"name", who},
                                                      {"email", who + "@example.org"},
                                                      {"fbid", fbid},
                                                      {"devicetoken", deviceToken},
                                                      {"platform", "1"},
                                                      {"installid", "install-" + who},
                                                      {"locale", "1"},
                                                      {"fbtoken", token}}));
  EXPECT_EQ(reply.status, 200) << reply.raw;
  const auto& items = reply.body["items"];
  return {items["id"], fbid, items["blobid"], token};
}

std::string LiveServer::createSession(const Player& first, const Player& second,
                                      const std::string& topic) {
  auto reply = post("gamesessions",
                    form({{"player1_id", first.id},
                          {"category", topic},
                          {"player2_id", second.id},
                          {"status", "1"},
                          {"started", "1"},
                          {"challenger", first.id}}),
                    &first);
  EXPECT_EQ(reply.status, 200) << reply.raw;
  return reply.body["items"].value("id", "");
}

std::string LiveServer::firstQuestion(const Player& as, const std::string& topic) {
  return get("questions/" + topic, &as).body["items"][0]["id"];
}

Reply LiveServer::draw(const Player& drawer, const Player& other, const std::string& session,
                       const std::string& question, const std::string& jpeg) {
  return upload(drawer, jpeg,
                {{"byplayer_id", drawer.id},
                 {"ofplayer_id", other.id},
                 {"gamesession_id", session},
                 {"question_id", question},
                 {"value", question},
                 {"status", "0"}});
}

std::string LiveServer::drawingToGuess(const Player& as, const std::string& session) {
  return get("usercontents/" + as.id + "/" + session, &as).body["items"][0]["id"];
}

Reply LiveServer::endTurn(const Player& guesser, const std::string& session, int seat,
                          const std::string& contentItem, bool right) {
  std::string body =
      "gsid=" + session + "&meid=" + guesser.id + "&status=" + std::to_string(seat) + "&started=1";
  body += right ? "&guessright=1&contentitem=" + contentItem + "&addcoins=20"
                : "&contentitem=0&addcoins=0";
  return post("gamesessions/alertaction", body, &guesser);
}

int64_t LiveServer::coins(const Player& as) {
  const auto reply = get("inventories/player/" + as.id, &as);
  for (const auto& entry : reply.body["items"]) {
    if (entry["item"]["name"] == "coins") return std::stoll(entry["value"].get<std::string>());
  }
  return -1;
}

std::string LiveServer::status(const Player& as, const std::string& session) {
  const auto reply = get("gamesessions/fetch/" + as.id, &as);
  for (const auto& s : reply.body["items"]) {
    if (s["id"] == session) return s["status"];
  }
  return "gone";
}

std::string makeJpeg(int width, int height) {
  server::Image image{width, height, std::vector<unsigned char>(size_t(width) * height * 3)};
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      auto* p = &image.rgb[(size_t(y) * width + x) * 3];
      p[0] = static_cast<unsigned char>(x * 255 / width);
      p[1] = static_cast<unsigned char>(y * 255 / height);
      p[2] = 128;
    }
  }
  return server::encodeJpeg(image);
}

std::string form(const httplib::Params& fields) {
  std::string out;
  for (const auto& [name, value] : fields) {
    if (!out.empty()) out += "&";
    out += name + "=" + httplib::detail::encode_query_param(value);
  }
  return out;
}

}  // namespace quillora::test
