#include "graph/graph_standin.h"

#include <gtest/gtest.h>
#include <httplib.h>
#include <turbojpeg.h>
#include <unistd.h>

#include <nlohmann/json.hpp>
#include <thread>

#include "router_host.h"

namespace {

using nlohmann::json;

const json kSettings = {{"fbAppId", "4242"}, {"fbAppSecret", "graph-test-secret"}};
// The app token is the app id and the secret joined by a bar, so it must follow any change to
// kSettings.
const std::string kAppToken = "4242|graph-test-secret";

// The process id in the name keeps test runs going on at the same time apart. Anything left under
// that name is deleted first, so a test never starts from old users or tokens.
std::filesystem::path freshDir(const std::string& name) {
  const auto dir = std::filesystem::path(testing::TempDir()) /
                   ("quillora-" + name + "-" + std::to_string(getpid()));
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  return dir;
}

class GraphStandInTest : public testing::Test {
 protected:
  void SetUp() override {
    dir_ = freshDir(testing::UnitTest::GetInstance()->current_test_info()->name());
    start(kSettings);
  }

  void TearDown() override { shutdown(); }

  // The order matters: the routes are mounted before the host starts serving, and the client is
  // made last, from the running host. The directory is not cleared here, which lets a test call
  // this again to get a restart on the same data.
  void start(const json& settings) {
    graph_ = std::make_unique<quillora::GraphStandIn>(dir_, settings);
    host_ = std::make_unique<quillora::test::RouterHost>(dir_);
    graph_->mount(host_->router(), "/graph/");
    host_->start();
    client_ = std::make_unique<httplib::Client>(host_->client());
  }

  // The host goes first, so that nothing is serving requests any more when the object behind its
  // routes is destroyed. The client is left as it is and works again only after start() has
  // replaced it.
  void shutdown() {
    host_.reset();
    graph_.reset();
  }

  // A request that gets no answer fails the test and gives an empty value. A body that is not JSON
  // is turned into a discarded value instead of throwing, so the test goes on to report its own
  // checks.
  json get(const std::string& path, int expectedStatus = 200) {
    auto res = client_->Get(path.c_str());
    EXPECT_TRUE(res);
    if (!res) return {};
    EXPECT_EQ(res->status, expectedStatus) << path << " " << res->body;
    return json::parse(res->body, nullptr, false);
  }

  json post(const std::string& path, const httplib::Params& params, int expectedStatus = 200) {
    auto res = client_->Post(path.c_str(), params);
    EXPECT_TRUE(res);
    if (!res) return {};
    EXPECT_EQ(res->status, expectedStatus) << path << " " << res->body;
    return json::parse(res->body, nullptr, false);
  }

  // The seeded users by short name, as the desktop sign-in sheet sees them.
  std::map<std::string, json> testUsers() {
    std::map<std::string, json> out;
    const json reply = get("/graph/dev/test-users?access_token=" + kAppToken);
    for (const json& user : reply["data"]) {
      // A second user with the same short name would replace the first, so the size of the map
      // counts distinct names, not entries.
      out[user["short_name"]] = user;
    }
    return out;
  }

  // Fetches the whole user list on each call, so it also knows users created during the test. An
  // unknown name throws from at().
  std::string tokenOf(const std::string& shortName) {
    return testUsers().at(shortName)["access_token"];
  }

  std::filesystem::path dir_;
  std::unique_ptr<quillora::GraphStandIn> graph_;
  std::unique_ptr<quillora::test::RouterHost> host_;
  std::unique_ptr<httplib::Client> client_;
};

TEST_F(GraphStandInTest, AppTokenPathsNeedTheAppToken) {
  for (const std::string path : {"/graph/4242/accounts/test-users", "/graph/dev/test-users"}) {
    // Besides an empty and a plainly wrong token, one has the right length with only the last
    // letter changed and one is the right token with more after it. A comparison that stopped
    // early or looked only at the start would let one of these through.
    for (const std::string token :
         {"", "4242|wrong-secret", "4242|graph-test-secrex", "4242|graph-test-secret-and-more"}) {
      const json reply = get(path + "?access_token=" + token, 400);
      EXPECT_EQ(reply["error"]["type"], "OAuthException") << path << " " << token;
    }
  }
  // A user's own token is not the app's.
  get("/graph/4242/accounts/test-users?access_token=" + tokenOf("alice"), 400);
  get("/graph/9999/accounts/test-users?access_token=" + kAppToken, 404);
}

TEST_F(GraphStandInTest, SeedsFourFriendsWithLongTokens) {
  const auto users = testUsers();
  ASSERT_EQ(users.size(), 4u);
  const std::map<std::string, std::string> firstNames = {
      {"alice", "Alice"}, {"bob", "Bob"}, {"carol", "Carol"}, {"dave", "Dave"}};
  for (const auto& [shortName, firstName] : firstNames) {
    const json& user = users.at(shortName);
    EXPECT_EQ(user["first_name"], firstName);
    // The space after the first name makes sure that a surname follows.
    EXPECT_TRUE(user["name"].get<std::string>().starts_with(firstName + " "));
    EXPECT_GE(user["access_token"].get<std::string>().size(), 64u);
  }

  const json listed = get("/graph/4242/accounts/test-users?access_token=" + kAppToken);
  ASSERT_EQ(listed["data"].size(), 4u);
  for (const json& entry : listed["data"]) {
    EXPECT_TRUE(entry["id"].is_string());
    EXPECT_TRUE(entry["access_token"].is_string());
    EXPECT_TRUE(entry["login_url"].is_string());
  }
}

TEST_F(GraphStandInTest, CreatedTestUserIsListedAndSignsIn) {
  // The first name "Erin" and the short name "erin" checked below are both taken from the first
  // word of the name given here.
  const json created = post("/graph/4242/accounts/test-users",
                            {{"access_token", kAppToken}, {"name", "Erin Evans"}});
  EXPECT_EQ(get("/graph/4242/accounts/test-users?access_token=" + kAppToken)["data"].size(), 5u);
  // The token in the creation reply must work at once, with no other step between.
  const json me = get("/graph/me?access_token=" + created["access_token"].get<std::string>());
  EXPECT_EQ(me["id"], created["id"]);
  EXPECT_EQ(me["first_name"], "Erin");
  EXPECT_EQ(testUsers().at("erin")["id"], created["id"]);

  post("/graph/4242/accounts/test-users", {{"access_token", "4242|nope"}, {"name", "Eve"}}, 400);
  // Still five: the refused request must not have created a user on its way to the error.
  EXPECT_EQ(testUsers().size(), 5u);
}

TEST_F(GraphStandInTest, MeGivesTheUserAndRefusesBadTokens) {
  // The closing slash after "me" is deliberate, as is the version in front of it further down:
  // both forms of the path must reach the same answer.
  const json me = get("/graph/me/?access_token=" + tokenOf("alice"));
  EXPECT_EQ(me["id"], testUsers().at("alice")["id"]);
  EXPECT_EQ(me["name"], "Alice Archer");
  EXPECT_EQ(me["first_name"], "Alice");
  EXPECT_TRUE(me["email"].is_string());

  const json some = get("/graph/v2.8/me?fields=first_name&access_token=" + tokenOf("bob"));
  // Compared as a whole: the id comes along though only first_name was asked for, and nothing else
  // may, such as the full name or the email.
  EXPECT_EQ(some, json({{"id", testUsers().at("bob")["id"]}, {"first_name", "Bob"}}));

  const json bad = get("/graph/me?access_token=EAAnotatoken", 400);
  EXPECT_EQ(bad["error"]["type"], "OAuthException");
  // The Graph API uses code 190 for an access token that is not valid, so a client that looks for
  // it behaves the same here.
  EXPECT_EQ(bad["error"]["code"], 190);
  EXPECT_TRUE(bad["error"]["message"].is_string());
  get("/graph/me", 400);
}

TEST_F(GraphStandInTest, FriendsCarryPicturesAndTurnInstalledOnFirstUse) {
  const auto users = testUsers();
  const std::string path = "/graph/me/friends?fields=name,first_name,picture&access_token=";
  json friends = get(path + tokenOf("alice"));
  // Three of the four seeded users: everyone but alice herself.
  ASSERT_EQ(friends["data"].size(), 3u);
  EXPECT_TRUE(friends.contains("paging"));
  std::set<std::string> names;
  for (const json& f : friends["data"]) {
    names.insert(f["first_name"]);
    // All still false, although the test-user list has already been read with the app token: being
    // listed does not count as using the app.
    EXPECT_EQ(f["installed"], false);
    const std::string url = f["picture"]["data"]["url"];
    // The address is complete, with scheme and port, so it can be fetched as it stands. The port
    // comes from the running host and is not fixed.
    EXPECT_EQ(url, "https://127.0.0.1:" + std::to_string(host_->port()) + "/graph/" +
                       f["id"].get<std::string>() + "/picture?type=large");
  }
  EXPECT_EQ(names, (std::set<std::string>{"Bob", "Carol", "Dave"}));

  get("/graph/me?access_token=" + tokenOf("bob"));  // what the game server does at sign-in
  // The second way to become installed, with no request made by carol. Bob got there through his
  // own call to "me", so dave alone must still be false below.
  graph_->markInstalled(users.at("carol")["id"]);
  friends = get(path + tokenOf("alice"));
  for (const json& f : friends["data"]) {
    EXPECT_EQ(f["installed"], f["first_name"] != "Dave") << f["first_name"];
  }
}

TEST_F(GraphStandInTest, PictureIsAPublicJpeg) {
  const std::string id = testUsers().at("dave")["id"];
  // Sent without any token: a picture has to load from its address alone.
  auto res = client_->Get(("/graph/" + id + "/picture?type=large").c_str());
  ASSERT_TRUE(res);
  ASSERT_EQ(res->status, 200);
  EXPECT_EQ(res->get_header_value("Content-Type"), "image/jpeg");
  tjhandle decoder = tjInitDecompress();
  int width = 0, height = 0, subsampling = 0, colourspace = 0;
  // Reads only the JPEG header, which is enough for the size; 0 means success. The decoder is
  // freed straight after, which is always reached because an EXPECT does not leave the test.
  EXPECT_EQ(tjDecompressHeader3(decoder, reinterpret_cast<const unsigned char*>(res->body.data()),
                                res->body.size(), &width, &height, &subsampling, &colourspace),
            0);
  tjDestroy(decoder);
  EXPECT_EQ(width, 200);
  EXPECT_EQ(height, 200);

  auto other = client_->Get(
      ("/graph/" + testUsers().at("bob")["id"].get<std::string>() + "/picture?type=large").c_str());
  // Pictures must differ between users, or a client that mixed them up would go unnoticed.
  EXPECT_NE(other->body, res->body);
  get("/graph/1234/picture?type=large", 404);
}

TEST_F(GraphStandInTest, FeedRecordsSharesPerUser) {
  const std::string alice = tokenOf("alice");
  const json posted = post("/graph/me/feed", {{"access_token", alice},
                                              {"name", "I made someone famous!"},
                                              {"caption", "I drew them as Ada Lovelace"},
                                              {"picture", "https://x.test/social/drawing.jpg"},
                                              {"link", "https://quillora.example/"}});
  const std::string aliceId = testUsers().at("alice")["id"];
  // A post's id starts with the id of the user who shared it, then an underscore.
  EXPECT_TRUE(posted["id"].get<std::string>().starts_with(aliceId + "_"));

  const json feed = get("/graph/me/feed?access_token=" + alice);
  ASSERT_EQ(feed["data"].size(), 1u);
  EXPECT_EQ(feed["data"][0]["id"], posted["id"]);
  EXPECT_EQ(feed["data"][0]["caption"], "I drew them as Ada Lovelace");
  EXPECT_EQ(feed["data"][0]["picture"], "https://x.test/social/drawing.jpg");
  // Shares are kept per user: what alice posted must not appear when bob reads his own feed.
  EXPECT_TRUE(get("/graph/me/feed?access_token=" + tokenOf("bob"))["data"].empty());
  post("/graph/me/feed", {{"access_token", "EAAnotatoken"}, {"message", "hi"}}, 400);
}

TEST_F(GraphStandInTest, AppRequestsReachTheirRecipients) {
  const auto users = testUsers();
  // The ids are joined by a comma in the request, and come back as a list in the same order.
  const std::string bob = users.at("bob")["id"], carol = users.at("carol")["id"];
  const json sent = post("/graph/me/apprequests", {{"access_token", tokenOf("alice")},
                                                   {"message", "Get this drawing game!"},
                                                   {"to", bob + "," + carol}});
  EXPECT_TRUE(sent["request"].is_string());
  EXPECT_EQ(sent["to"], json({bob, carol}));

  const json received = get("/graph/me/apprequests?access_token=" + tokenOf("bob"));
  ASSERT_EQ(received["data"].size(), 1u);
  EXPECT_EQ(received["data"][0]["from"]["id"], users.at("alice")["id"]);
  EXPECT_EQ(received["data"][0]["message"], "Get this drawing game!");
  // Dave was not among the recipients, so his list stays empty.
  EXPECT_TRUE(get("/graph/me/apprequests?access_token=" + tokenOf("dave"))["data"].empty());

  // No recipient, an id that belongs to nobody, and the sender's own id are each refused.
  for (const std::string& to :
       {std::string(), std::string("1234"), users.at("alice")["id"].get<std::string>()}) {
    post("/graph/me/apprequests",
         {{"access_token", tokenOf("alice")}, {"message", "x"}, {"to", to}}, 400);
  }
}

TEST_F(GraphStandInTest, RestartKeepsUsersAndTokens) {
  const auto before = testUsers();
  post("/graph/me/feed", {{"access_token", tokenOf("alice")}, {"message", "kept"}});
  shutdown();
  start(kSettings);
  // Compares each user's full entry, tokens included, so a restart that issued new tokens would
  // fail.
  EXPECT_EQ(testUsers(), before);
  EXPECT_EQ(get("/graph/me/feed?access_token=" + tokenOf("alice"))["data"].size(), 1u);
}

TEST_F(GraphStandInTest, WithoutASecretAppTokensAreRefused) {
  shutdown();
  start({{"fbAppId", "4242"}});
  get("/graph/4242/accounts/test-users?access_token=4242|", 400);
  get("/graph/dev/test-users?access_token=4242|", 400);
}

}  // namespace
