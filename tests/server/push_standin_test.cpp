#include "push/push_standin.h"

#include <gtest/gtest.h>
#include <httplib.h>
#include <unistd.h>

#include <chrono>
#include <future>
#include <nlohmann/json.hpp>
#include <set>
#include <thread>

#include "push/push_store.h"
#include "router_host.h"

namespace {

using nlohmann::json;

// The refusal tests spell out near misses of these two values, such as the same text one character
// short, so a change here must be carried into those literals.
const std::string kAppId = "push-test-app";
const std::string kSecret = "push-test-secret";

// A poll with nothing to deliver is held for holdMs. maxPolls bounds how many may be held at once;
// 0 turns away any poll that would have to wait.
json settingsWith(int holdMs, int maxPolls = 4) {
  return {{"pushAppId", kAppId},
          {"pushSecret", kSecret},
          {"pushPollHoldMs", holdMs},
          {"pushMaxPolls", maxPolls}};
}

class PushStandInTest : public testing::Test {
 protected:
  // Tests that depend on how long a poll is held shut this one down and start again with a hold of
  // their own.
  void SetUp() override {
    dir_ = quillora::test::freshTestDir("push");
    start(settingsWith(2000));
  }

  void TearDown() override { shutdown(); }

  void start(const json& settings) {
    push_ = std::make_unique<quillora::PushStandIn>(dir_, settings);
    host_ = std::make_unique<quillora::test::RouterHost>(dir_);
    push_->mount(host_->router(), "/push/");
    host_->start();
  }

  void shutdown() {
    push_->stop();
    host_.reset();
    push_.reset();
  }

  // A new client for each call, so requests made from several threads at once share no connection.
  httplib::Client client() const { return host_->client(); }

  static httplib::Headers appHeaders() { return {{"x-pushbots-appid", kAppId}}; }

  httplib::Result put(const std::string& path, const json& body,
                      const httplib::Headers& headers = appHeaders()) {
    return client().Put(path.c_str(), headers, body.dump(), "application/json");
  }

  httplib::Result send(const json& body, const std::string& secret = kSecret) {
    httplib::Headers headers = appHeaders();
    headers.emplace("x-pushbots-secret", secret);
    return client().Post("/push/push/one", headers, body.dump(), "application/json");
  }

  // Blocks until the answer comes, so a test that must do something during the hold runs this in
  // std::async.
  httplib::Result poll(const std::string& query) {
    return client().Get(("/push/poll?" + query).c_str(), appHeaders());
  }
  // Waits, within a bound, until `count` polls are held.
  bool held(size_t count) {
    // Ten thousand turns of at least 1 ms bound the wait at ten seconds or somewhat more. The
    // count must match exactly; more polls than asked for do not end the loop.
    for (int i = 0; i < 10000 && push_->heldPolls() != count; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return push_->heldPolls() == count;
  }

  // Any failure gives a null json, whose "badge" is null and not 0, so a check for a badge of 0
  // also fails when the device is gone.
  json device(const std::string& token) {
    httplib::Headers headers = appHeaders();
    headers.emplace("token", token);
    auto res = client().Get("/push/deviceToken/one", headers);
    return res && res->status == 200 ? json::parse(res->body) : json();
  }

  // Expects 201, so the token must be new to this directory; registering it again answers 200. A
  // failed ASSERT leaves just this helper, and the calling test runs on with the failure recorded.
  void registerDevice(const std::string& token) {
    auto res = put("/push/deviceToken", {{"token", token}, {"platform", "-1"}});
    ASSERT_TRUE(res);
    ASSERT_EQ(res->status, 201) << res->body;
  }

  std::filesystem::path dir_;
  // Declared before host_ so that, if the fixture is destroyed with both still set, the host goes
  // first, as in shutdown().
  std::unique_ptr<quillora::PushStandIn> push_;
  std::unique_ptr<quillora::test::RouterHost> host_;
};

TEST_F(PushStandInTest, EveryPathNeedsTheAppId) {
  registerDevice("device-a");
  struct Case {
    const char* method;
    const char* path;
  };
  const Case cases[] = {{"PUT", "deviceToken"},
                        {"PUT", "deviceToken/del"},
                        {"GET", "deviceToken/one"},
                        {"PUT", "badge"},
                        {"PUT", "stats"},
                        {"PUT", "alias"},
                        {"PUT", "tag"},
                        {"PUT", "tag/del"},
                        {"PUT", "geo"},
                        {"POST", "push/one"},
                        {"GET", "poll?token=device-a"}};
  // One body serves all the PUT and POST rows. A badge request let through would leave 3 where the
  // last check wants 0, and a deletion let through would leave no record at all.
  const json body = {{"token", "device-a"}, {"platform", "-1"}, {"setbadgecount", 3}};
  for (const Case& c : cases) {
    // No header at all, a different id, and the right id short of its last letter, which a
    // comparison by prefix would accept.
    for (const std::string appId : {"", "other-app", "push-test-ap"}) {
      httplib::Headers headers = {{"token", "device-a"}, {"x-pushbots-secret", kSecret}};
      if (!appId.empty()) headers.emplace("x-pushbots-appid", appId);
      const std::string path = std::string("/push/") + c.path;
      auto cli = client();
      httplib::Result res = std::string(c.method) == "GET" ? cli.Get(path.c_str(), headers)
                            : std::string(c.method) == "PUT"
                                ? cli.Put(path.c_str(), headers, body.dump(), "application/json")
                                : cli.Post(path.c_str(), headers, body.dump(), "application/json");
      ASSERT_TRUE(res);
      EXPECT_EQ(res->status, 401) << c.path << " with '" << appId << "'";
      EXPECT_TRUE(json::parse(res->body).contains("message"));
    }
  }
  EXPECT_EQ(device("device-a")["badge"], 0);  // nothing changed
}

// An empty id must not match a request that carries none.
TEST_F(PushStandInTest, WithoutAConfiguredAppIdEveryRequestIsRefused) {
  shutdown();
  // Neither side has an id here: the settings leave out pushAppId, and the request below goes
  // straight to the client because put() would add the header.
  start({{"pushSecret", kSecret}, {"pushPollHoldMs", 100}});
  auto res =
      client().Put("/push/deviceToken", json{{"token", "device-a"}, {"platform", "-1"}}.dump(),
                   "application/json");
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 401);
}

TEST_F(PushStandInTest, DeviceRecordFollowsTheRestPaths) {
  registerDevice("device-a");
  // The device exists by now, so this answers 200 instead of 201 and changes the stored platform
  // from "-1" to "1".
  EXPECT_EQ(put("/push/deviceToken", {{"token", "device-a"}, {"platform", "1"}})->status, 200);
  EXPECT_EQ(
      put("/push/alias", {{"token", "device-a"}, {"alias", "alice"}, {"platform", "1"}})->status,
      200);
  EXPECT_EQ(put("/push/tag", {{"token", "device-a"}, {"tag", "players"}})->status, 200);
  EXPECT_EQ(put("/push/tag", {{"token", "device-a"}, {"tag", "testers"}})->status, 200);
  EXPECT_EQ(put("/push/tag/del", {{"token", "device-a"}, {"tag", "testers"}})->status, 200);
  // Coordinates are taken as text or as numbers; the latitude sent as text is read back as the
  // same text.
  EXPECT_EQ(put("/push/geo", {{"token", "device-a"}, {"lat", "51.5"}, {"lng", -0.12}})->status,
            200);
  EXPECT_EQ(put("/push/stats", {{"platform", "1"}})->status, 200);

  const json record = device("device-a");
  EXPECT_EQ(record["platform"], "1");
  EXPECT_EQ(record["alias"], "alice");
  EXPECT_EQ(record["tags"], json({"players"}));
  EXPECT_EQ(record["lat"], "51.5");

  EXPECT_EQ(put("/push/deviceToken/del", {{"token", "device-a"}})->status, 200);
  httplib::Headers headers = appHeaders();
  headers.emplace("token", "device-a");
  // Asked without device(), which would reduce the 404 and its message to a null json.
  auto gone = client().Get("/push/deviceToken/one", headers);
  EXPECT_EQ(gone->status, 404);
  EXPECT_TRUE(json::parse(gone->body)["message"].is_string());
}

// Each request has a database connection of its own; a device is still made only once.
TEST_F(PushStandInTest, ConcurrentRegistrationsOfANewDeviceMakeItOnce) {
  // Four at a time: more would wait on the listen backlog (5) rather than on each other.
  for (int round = 0; round < 30; ++round) {
    const std::string token = "device-" + std::to_string(round);
    std::vector<std::future<int>> statuses;
    for (int i = 0; i < 4; ++i) {
      statuses.push_back(std::async(std::launch::async, [this, token] {
        auto res = put("/push/deviceToken", {{"token", token}, {"platform", "-1"}});
        // 0 stands for a request that got no answer; it falls in neither count below, so the test
        // fails on it.
        return res ? res->status : 0;
      }));
    }
    std::multiset<int> seen;
    for (auto& status : statuses) seen.insert(status.get());
    // One 201 and three 200 account for all four requests: one made the device and the others
    // found it.
    ASSERT_EQ(seen.count(201), 1u) << token;
    ASSERT_EQ(seen.count(200), 3u) << token;
  }
}

TEST_F(PushStandInTest, BadInputIsRefused) {
  registerDevice("device-a");
  struct Case {
    const char* path;
    json body;
    int status;
  };
  // Malformed or out-of-range input is 400 and a well-formed request for an unknown token is 404.
  // Latitude 91 is just past the limit of 90.
  const Case cases[] = {
      {"deviceToken", {{"platform", "0"}}, 400},
      {"deviceToken", {{"token", "device-b"}, {"platform", "7"}}, 400},
      {"badge", {{"platform", "0"}, {"setbadgecount", 0}}, 400},  // no stored token on the device
      {"badge", {{"token", "device-a"}, {"setbadgecount", "many"}}, 400},
      {"badge", {{"token", "unknown"}, {"setbadgecount", 0}}, 404},
      {"geo", {{"token", "device-a"}, {"lat", 91}, {"lng", 0}}, 400},
      {"alias", {{"token", "unknown"}, {"alias", "x"}}, 404},
      {"deviceToken/del", {{"token", "unknown"}}, 404},
  };
  for (const Case& c : cases) {
    auto res = put(std::string("/push/") + c.path, c.body);
    EXPECT_EQ(res->status, c.status) << c.path << " " << c.body;
    EXPECT_TRUE(json::parse(res->body).contains("message")) << c.path;
  }
  EXPECT_EQ(put("/push/badge", json::array())->status, 400);
}

TEST_F(PushStandInTest, SendingNeedsTheSecret) {
  registerDevice("device-a");
  // The note carries "+1", so a send that got past a wrong secret would show in the badge checked
  // after the loop.
  const json note = {
      {"token", "device-a"}, {"platform", "-1"}, {"msg", "Your turn"}, {"badge", "+1"}};
  for (const std::string secret : {"", "wrong", "push-test-secre", "push-test-secret2"}) {
    EXPECT_EQ(send(note, secret)->status, 401) << secret;
  }
  EXPECT_EQ(device("device-a")["badge"], 0);
  EXPECT_EQ(send(note)->status, 200);
  EXPECT_EQ(send({{"token", "unknown"}, {"msg", "x"}})->status, 404);
  EXPECT_EQ(send({{"token", "device-a"}, {"badge", "lots"}})->status, 400);
}

TEST_F(PushStandInTest, BadgeCountsUpAndIsSetByTheDevice) {
  registerDevice("device-a");
  send({{"token", "device-a"}, {"msg", "one"}, {"badge", "+1"}});
  send({{"token", "device-a"}, {"msg", "two"}, {"badge", "+1"}});
  EXPECT_EQ(device("device-a")["badge"], 2);
  EXPECT_EQ(put("/push/badge", {{"token", "device-a"}, {"setbadgecount", 0}})->status, 200);
  EXPECT_EQ(device("device-a")["badge"], 0);
  send({{"token", "device-a"}, {"msg", "three"}, {"badge", "+1"}});
  send({{"token", "device-a"}, {"msg", "quiet"}});  // no badge: count unchanged
  EXPECT_EQ(device("device-a")["badge"], 1);

  // Each notification keeps the count as it stood when sent: 1, then 2, then 1 after the device
  // set 0, then 1 again for the one without a badge. Setting the badge queues nothing, so there
  // are four entries.
  const json polled = json::parse(poll("token=device-a&since=0")->body);
  std::vector<int> badges;
  for (const json& n : polled["notifications"]) badges.push_back(n["badge"]);
  EXPECT_EQ(badges, (std::vector<int>{1, 2, 1, 1}));
}

TEST_F(PushStandInTest, PollReturnsQueuedNotificationsAtOnce) {
  registerDevice("device-a");
  registerDevice("device-b");
  send({{"token", "device-a"}, {"msg", "Bob drew you"}, {"payload", {{"session", "17"}}}});
  send({{"token", "device-b"}, {"msg", "not for a"}});

  auto res = poll("token=device-a&since=0");
  ASSERT_EQ(res->status, 200);
  const json first = json::parse(res->body);
  ASSERT_EQ(first["notifications"].size(), 1u);
  EXPECT_EQ(first["notifications"][0]["msg"], "Bob drew you");
  EXPECT_EQ(first["notifications"][0]["payload"], json({{"session", "17"}}));
  // next is the number of the last notification delivered; passed back as since, it asks for what
  // came later.
  EXPECT_EQ(first["next"], first["notifications"][0]["seq"]);
}

TEST_F(PushStandInTest, HeldPollReturnsWhenANotificationIsSent) {
  shutdown();
  start(settingsWith(20000));
  registerDevice("device-a");
  auto waiting = std::async(std::launch::async, [this] { return poll("token=device-a&since=0"); });
  // Without this wait the send could come first, and the poll would return a queued notification
  // without having been held.
  ASSERT_TRUE(held(1));
  push_->send("device-a", "Your turn", "+1", {{"session", "3"}});
  auto res = waiting.get();
  ASSERT_TRUE(res);
  const json got = json::parse(res->body);
  ASSERT_EQ(got["notifications"].size(), 1u);
  EXPECT_EQ(got["notifications"][0]["msg"], "Your turn");
  EXPECT_EQ(got["notifications"][0]["badge"], 1);
}

TEST_F(PushStandInTest, HeldPollHearsOfANotificationQueuedByAnotherProcess) {
  shutdown();
  start(settingsWith(30000));
  registerDevice("device-a");
  auto waiting = std::async(std::launch::async, [this] { return poll("token=device-a&since=0"); });
  ASSERT_TRUE(held(1));
  // As the challenge command does it: the same push.db, through a store of its own.
  quillora::standin::PushStore(dir_ / "push.db")
      .queue("device-a", "Alice started a game with you", {}, R"({"kind": "created"})");
  // Ten seconds is well inside the 30-second hold, so an answer by then cannot be the hold running
  // out. Nothing has called push_ about the new entry; the held poll has to find it in the store.
  ASSERT_EQ(waiting.wait_for(std::chrono::seconds(10)), std::future_status::ready)
      << "the poll waited out its hold";
  const json got = json::parse(waiting.get()->body);
  ASSERT_EQ(got["notifications"].size(), 1u);
  EXPECT_EQ(got["notifications"][0]["payload"]["kind"], "created");
}

TEST_F(PushStandInTest, QuietPollEndsAfterItsHoldWithTheSameNext) {
  shutdown();
  start(settingsWith(100));
  registerDevice("device-a");
  send({{"token", "device-a"}, {"msg", "old"}});
  const json caughtUp = json::parse(poll("token=device-a&since=0")->body);
  // Nothing is newer than next, so this one is held for its 100 ms and comes back empty.
  const json quiet = json::parse(poll("token=device-a&since=" + caughtUp["next"].dump())->body);
  EXPECT_TRUE(quiet["notifications"].empty());
  EXPECT_EQ(quiet["next"], caughtUp["next"]);
  // A number from before a reset of the store comes back as the newest one.
  EXPECT_EQ(json::parse(poll("token=device-a&since=999999")->body)["next"], caughtUp["next"]);
  EXPECT_EQ(poll("token=device-a&since=-1")->status, 400);
  EXPECT_EQ(poll("since=0")->status, 400);
}

TEST_F(PushStandInTest, StopReleasesWaitingPolls) {
  shutdown();
  start(settingsWith(60000));
  registerDevice("device-a");
  const auto started = std::chrono::steady_clock::now();
  auto waiting = std::async(std::launch::async, [this] { return poll("token=device-a"); });
  ASSERT_TRUE(held(1));
  push_->stop();
  auto res = waiting.get();
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 200);
  // Half the hold of 60 seconds: a poll that ended sooner was released by stop(). It gets an
  // ordinary 200, not an error.
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(30));
}

TEST_F(PushStandInTest, PollsBeyondTheLimitAreTurnedAway) {
  shutdown();
  // With no places at all, a poll that would wait gets 503 and a Retry-After, while one with
  // something to deliver needs no place and is answered.
  start(settingsWith(20000, 0));
  registerDevice("device-a");
  auto res = poll("token=device-a");
  EXPECT_EQ(res->status, 503);
  EXPECT_FALSE(res->get_header_value("Retry-After").empty());
  send({{"token", "device-a"}, {"msg", "ready"}});
  EXPECT_EQ(poll("token=device-a&since=0")->status, 200);  // nothing to wait for
}

TEST_F(PushStandInTest, NewerPollOfADeviceTakesTheOlderOnesPlace) {
  shutdown();
  // With a single place, the second poll would be turned away if it did not take over the one its
  // own device holds.
  start(settingsWith(20000, 1));
  registerDevice("device-a");
  auto first = std::async(std::launch::async, [this] { return poll("token=device-a"); });
  auto second = std::async(std::launch::async, [this] { return poll("token=device-a"); });
  // Whichever arrived first is ended, empty, by the other, which keeps waiting.
  const auto ready = [](auto& f) {
    return f.wait_for(std::chrono::milliseconds(5)) == std::future_status::ready;
  };
  // Each check waits up to 5 ms, so the empty loop does not spin.
  while (!ready(first) && !ready(second)) {
  }
  // Both lines ask the same question and get the same answer, because the poll still waiting has a
  // 20-second hold and nothing is sent until the ended one has been read.
  auto& ended = ready(first) ? first : second;
  auto& waiting = ready(first) ? second : first;
  auto res = ended.get();
  ASSERT_EQ(res->status, 200);
  EXPECT_TRUE(json::parse(res->body)["notifications"].empty());
  push_->send("device-a", "Your turn", "", json::object());
  EXPECT_EQ(json::parse(waiting.get()->body)["notifications"].size(), 1u);
}

TEST_F(PushStandInTest, RestartKeepsDevicesAndNotifications) {
  registerDevice("device-a");
  // A number sets the badge outright, where "+1" adds to it; 4 can be read after the restart only
  // if it was stored.
  send({{"token", "device-a"}, {"msg", "kept"}, {"badge", 4}});
  shutdown();
  start(settingsWith(100));
  EXPECT_EQ(device("device-a")["badge"], 4);
  EXPECT_EQ(json::parse(poll("token=device-a&since=0")->body)["notifications"].size(), 1u);
}

}  // namespace
