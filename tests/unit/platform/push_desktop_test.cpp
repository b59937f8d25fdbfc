/*
 * Runs the desktop push service against a scripted network, with the test acting as both server
 * and clock. Starting the service reports its token as an event and opens a poll; a good reply
 * turns into events and the next poll opens at once, while a failed one schedules a retry. The
 * retry timer is replaced by one that only notes the delay and keeps the callback, so nothing
 * waits in real time. Network and store belong to the fixture and outlive the service, which lets
 * a test shut it down and start another on the same state.
 */
#include <gtest/gtest.h>

#include "files_temp_dir.h"
#include "platform/push.h"

namespace platform {
namespace {

constexpr const char* kBase = "https://127.0.0.1:8443/push/";

class DesktopPushTest : public ::testing::Test {
 protected:
  std::unique_ptr<PushService> make() {
    DesktopPushConfig config;
    config.pushBase = kBase;
    config.appId = "app-1";
    // Each delay is stored at the same index as its callback; a retry happens only when the test
    // calls it.
    config.after = [this](int ms, std::function<void()> fn) {
      delays.push_back(ms);
      later.push_back(std::move(fn));
    };
    auto push = makeDesktopPush(*net, store, config);
    push->setListener([this](const PushEvent& e) { events.push_back(e); });
    return push;
  }
  // The one poll that should be waiting.
  RecordedRequest openPoll() const {
    // An ASSERT cannot be used in a function that returns a value, so an empty record is returned
    // when no poll is open, instead of calling back() on an empty vector.
    auto open = net->open();
    EXPECT_EQ(open.size(), 1u);
    return open.empty() ? RecordedRequest{} : open.back();
  }

  testing::TempDir dir;
  Files files = dir.files();
  std::unique_ptr<ScriptedNetwork> net = makeScriptedNetwork(files);
  KeyValueStore store{dir.path() / "docs" / "store.json"};
  std::vector<PushEvent> events;
  std::vector<int> delays;
  std::vector<std::function<void()>> later;
};

TEST_F(DesktopPushTest, MakesOneTokenPerProfileAndReportsItAtStart) {
  std::string token;
  {
    auto push = make();
    push->start();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].type, "remoteRegistration");
    token = events[0].token;
    // The token is 64 lower-case hex digits.
    EXPECT_EQ(token.size(), 64u);
    EXPECT_EQ(token.find_first_not_of("0123456789abcdef"), std::string::npos);
  }
  EXPECT_FALSE(store.get("device_token"));  // that key is the app's
  // A second store reads the same file while the first is still alive, so the token must already
  // have been written to disk by then.
  KeyValueStore reopened(dir.path() / "docs" / "store.json");
  auto again = makeDesktopPush(*net, reopened, {});
  std::string second;
  again->setListener([&](const PushEvent& e) { second = e.token; });
  again->start();
  EXPECT_EQ(second, token);
}

// A payload 100,000 levels deep once crashed in the copy into its event; now the reply is
// refused, the poll waits as after any failure, and polling goes on.
TEST_F(DesktopPushTest, ADeepOrHugePollReplyIsRefusedAndPollingGoesOn) {
  auto push = make();
  push->start();
  // The brackets balance, so the first reply is well-formed JSON and only its depth can be the
  // reason to refuse it. The second is flat but carries a 3 MiB message.
  const std::string deep = std::string(100000, '[') + std::string(100000, ']');
  const std::string replies[] = {
      R"({"notifications":[{"msg":"Deep","payload":{"x":)" + deep + "}}],\"next\":1}",
      R"({"notifications":[{"msg":")" + std::string(3 * 1024 * 1024, 'x') + R"("}],"next":1})"};
  for (const auto& reply : replies) {
    const RecordedRequest poll = openPoll();
    EXPECT_EQ(poll.connectTimeoutSeconds, 10);
    net->complete(poll.id, 200, reply);
    EXPECT_EQ(events.size(), 1u);  // the registration only
    ASSERT_FALSE(later.empty());
    // Moved out of the vector before it runs, so a callback that schedules another retry cannot
    // disturb the one being executed.
    auto again = std::move(later.back());
    later.pop_back();
    again();
  }
  net->complete(openPoll().id, 200, R"({"notifications":[{"msg":"Fine"}],"next":2})");
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[1].alert, "Fine");
}

TEST_F(DesktopPushTest, TurnsEachPolledNotificationIntoAnEventAndPollsOn) {
  auto push = make();
  push->start();
  std::string token = events[0].token;
  RecordedRequest first = openPoll();
  EXPECT_EQ(first.method, "GET");
  EXPECT_EQ(first.url, std::string(kBase) + "poll?token=" + token);
  EXPECT_EQ(first.headers.at("x-pushbots-appid"), "app-1");
  ASSERT_TRUE(first.timeoutSeconds);
  EXPECT_GT(*first.timeoutSeconds, 25);

  net->complete(first.id, 200, R"({"notifications":[
      {"seq":3,"msg":"Your turn","badge":2,"payload":{"gamesession":"9"}},
      {"seq":4,"msg":"Again","payload":{}}],"next":4})");
  ASSERT_EQ(events.size(), 3u);
  EXPECT_EQ(events[1].type, "remote");
  EXPECT_EQ(events[1].alert, "Your turn");
  EXPECT_EQ(events[1].custom, nlohmann::json({{"gamesession", "9"}}));
  EXPECT_EQ(events[1].badge, 2);
  EXPECT_EQ(events[2].alert, "Again");
  // The second notification has no badge, so the 2 from the first one stays.
  EXPECT_EQ(push->badgeNumber(), 2);
  // The reply's next value, 4, comes back as since; the first poll had none. This poll is already
  // open because handling the reply started it.
  EXPECT_EQ(openPoll().url, std::string(kBase) + "poll?token=" + token + "&since=4");

  // A new run starts from now; shutting down drops the poll.
  push.reset();
  EXPECT_EQ(net->pending(), 0u);
  auto restarted = make();
  restarted->start();
  EXPECT_EQ(openPoll().url, std::string(kBase) + "poll?token=" + token);
}

TEST_F(DesktopPushTest, AFailedPollWaitsBeforeTheNextOne) {
  // One failed poll and the milliseconds expected before the next. The wait doubles with each
  // failure in a row: 5000, 10000, then 20000, which Retry-After replaces with 7000, then 40000.
  // So the third failure still counts although the server chose its wait. A 200 whose body is not
  // JSON is a failure too.
  struct Case {
    int status;
    Headers headers;
    std::string body;
    int delay;
  };
  auto push = make();
  push->start();
  // Failures in a row wait longer each time, unless the server says how long.
  for (const Case& c : {Case{-1, {}, "", 5000}, Case{200, {}, "not json", 10000},
                        Case{503, {{"Retry-After", "7"}}, "{}", 7000}, Case{500, {}, "", 40000}}) {
    // Emptied each round, so that delays holds just this failure's wait and later[0] is its retry.
    delays.clear();
    later.clear();
    RequestId id = openPoll().id;
    if (c.status < 0)
      net->fail(id);
    else
      net->complete(id, c.status, c.body, c.headers);
    // No poll may be open during the wait.
    EXPECT_TRUE(net->open().empty()) << c.status;
    ASSERT_EQ(delays, std::vector<int>{c.delay}) << c.status;
    // Running the retry opens the poll that the next round takes.
    later[0]();
  }
  EXPECT_EQ(events.size(), 1u);  // only the registration
  // A good reply ends the run of failures.
  net->complete(openPoll().id, 200, R"({"notifications":[],"next":0})");
  // After the good reply the wait is back at 5000 instead of growing from 40000.
  delays.clear();
  net->fail(openPoll().id);
  EXPECT_EQ(delays, std::vector<int>{5000});
}

TEST_F(DesktopPushTest, ARetryDueAfterShutdownDoesNothing) {
  auto push = make();
  push->start();
  net->fail(openPoll().id);
  push.reset();
  // The callback outlives the service that scheduled it, so it has to notice that the service is
  // gone and open no poll. If no retry was scheduled, at() throws and the test fails.
  later.at(0)();
  EXPECT_TRUE(net->open().empty());
}

TEST(ScriptedPush, FiresWhatTheTestAsks) {
  ScriptedPush push;
  std::vector<nlohmann::json> seen;
  push.setListener([&](const PushEvent& e) { seen.push_back(e.record()); });
  push.start();
  EXPECT_TRUE(push.started());
  // Starting the scripted service reports no token by itself, unlike the desktop one; events come
  // from the fire calls.
  EXPECT_TRUE(seen.empty());
  push.fireRegistration("tok");
  push.fireNotification("hi", {{"k", "v"}});
  ASSERT_EQ(seen.size(), 2u);
  // The whole record is compared, so an extra key in a registration would fail as well.
  EXPECT_EQ(
      seen[0],
      nlohmann::json({{"name", "notification"}, {"type", "remoteRegistration"}, {"token", "tok"}}));
  EXPECT_EQ(seen[1]["alert"], "hi");
  EXPECT_EQ(seen[1]["custom"], nlohmann::json({{"k", "v"}}));
}

}  // namespace
}  // namespace platform
