/*
 * Drives the push module over the fixture's network and checks both directions: what it sends, and
 * which event comes back. A request is queued under an id; its reply is matched by that id, leaves
 * the queue and becomes an event for the request's own callback or, without one, for the
 * listeners. The later tests follow the device token from registration to storage and into badge
 * requests, and check when the badge is cleared.
 */
#include "push/mod_pushbots.h"

#include <gtest/gtest.h>

#include "app_fixture.h"
#include "storage/storage.h"

namespace {

class Push : public AppTest {
 protected:
  Push() {
    mod_pushbots.dispatcher.addEventListener(
        "pushbotsRequest", [this](const PushbotsEvent& e) { events_.push_back(e); });
  }
  // Parsed, so that the order of keys in the body doesn't matter; a request without a body throws
  // here.
  nlohmann::json body() const { return nlohmann::json::parse(last().body.value()); }
  std::vector<PushbotsEvent> events_;
};

TEST_F(Push, EventsForEachKindOfReply) {
  // A success with JSON yields the parsed value, and one with an empty body a text such as
  // "Success: 201". An error status changes the type to ERROR and takes the reply's message as the
  // error, or none when the reply isn't JSON, as for 500. With no reply the type stays "badge",
  // the code is -1 and the error is a time-out text.
  struct Case {
    int status;  // -1: no reply
    std::string reply;
    std::string requestType;
    std::optional<nlohmann::json> response;
    std::optional<std::string> error;
  } cases[] = {
      {200, R"({"ok":1})", "badge", nlohmann::json{{"ok", 1}}, std::nullopt},
      {201, "", "badge", nlohmann::json("Success: 201"), std::nullopt},
      {204, "", "badge", nlohmann::json("Success: 204"), std::nullopt},
      {404, R"({"message":"Device not found"})", "ERROR", std::nullopt, "Device not found"},
      {500, "oops", "ERROR", std::nullopt, std::nullopt},
      {-1, "", "badge", std::nullopt, "The request timed out."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.status);
    events_.clear();
    auto id = mod_pushbots.clearBadgeCount("tok");
    if (c.status == -1)
      net_->fail(id);
    else
      net_->complete(id, c.status, c.reply);
    ASSERT_EQ(events_.size(), 1u);
    EXPECT_EQ(events_[0].name, "pushbotsRequest");
    EXPECT_EQ(events_[0].requestId, id);
    EXPECT_EQ(events_[0].requestType, c.requestType);
    EXPECT_EQ(events_[0].code, c.status);
    EXPECT_EQ(events_[0].response, c.response);
    EXPECT_EQ(events_[0].error, c.error);
  }
  EXPECT_TRUE(mod_pushbots.requestQueue.empty());
}

TEST_F(Push, RepliesMatchTheirRequestsInAnyOrderAndGoToTheirCallback) {
  std::vector<std::string> called;
  auto a =
      mod_pushbots.pushOpened([&](const PushbotsEvent& e) { called.push_back(e.requestType); });
  auto b = mod_pushbots.registerDevice("tok");
  ASSERT_EQ(mod_pushbots.requestQueue.size(), 2u);
  // Answered in reverse, so matching by order would swap the two. Only b, sent without a callback,
  // reaches the listener.
  net_->complete(b, 200, "{}");
  net_->complete(a, 200, "{}");
  EXPECT_EQ(called, std::vector<std::string>{"stats"});
  ASSERT_EQ(events_.size(), 1u);
  EXPECT_EQ(events_[0].requestType, "deviceToken");
}

TEST_F(Push, RequestsCarryTheAppIdAndPlatformInAJsonBody) {
  const std::pair<std::string, std::string> platforms[] = {
      {"ios", "0"}, {"android", "1"}, {"desktop", "-1"}};
  for (const auto& [name, code] : platforms) {
    services.platformName = name;
    // The caller's extra fields are merged with the token and the platform, which is sent as a
    // text; a name other than the two phones, here desktop, gives "-1".
    mod_pushbots.registerDevice("tok", nlohmann::json{{"alias", "al"}});
    EXPECT_EQ(last().method, "PUT");
    EXPECT_EQ(last().url, "https://127.0.0.1:8443/push/deviceToken");
    EXPECT_EQ(last().headers, (platform::Headers{{"Content-Type", "application/json"},
                                                 {"x-pushbots-appid", "app-1"}}));
    EXPECT_EQ(body(), (nlohmann::json{{"alias", "al"}, {"token", "tok"}, {"platform", code}}));
  }
  mod_pushbots.getDevice("tok");
  EXPECT_EQ(last().method, "GET");
  EXPECT_EQ(last().url, "https://127.0.0.1:8443/push/deviceToken/one");
  EXPECT_EQ(last().headers.at("token"), "tok");
  EXPECT_FALSE(last().body);
}

TEST_F(Push, ClearBadgeCountSetsTheBadgeBeforeSending) {
  auto id = mod_pushbots.clearBadgeCount(std::nullopt);
  EXPECT_EQ(badges_, std::vector<int>{0});
  // The single 0 is the number of requests open when the badge was set, so the badge came first.
  EXPECT_EQ(openAtBadge_, std::vector<std::size_t>{0});
  EXPECT_EQ(last().url, "https://127.0.0.1:8443/push/badge");
  // Without a token the key is left out, not sent as null.
  EXPECT_EQ(body(), (nlohmann::json{{"setbadgecount", 0}, {"platform", "-1"}}));
  net_->fail(id);
  EXPECT_EQ(badges_, std::vector<int>{0});
}

TEST_F(Push, RegistrationStoresTheTokenAndClearsTheBadgeOnlyAfterExactly200) {
  for (int status : {201, 200}) {
    SCOPED_TRACE(status);
    badges_.clear();
    onRemoteRegistration("tok-" + std::to_string(status), {{"type", "remoteRegistration"}});
    EXPECT_EQ(globals.deviceToken, "tok-" + std::to_string(status));
    // This holds before the reply comes, so the token is kept whatever the service answers.
    EXPECT_EQ(readDeviceToken(), globals.deviceToken);
    EXPECT_EQ(last().url, "https://127.0.0.1:8443/push/deviceToken");
    net_->complete(last().id, status, "{}");
    EXPECT_EQ(badges_, status == 200 ? std::vector<int>{0} : std::vector<int>{});
  }
  // The pass with 200 ends in a badge request, which carries the token just registered.
  EXPECT_EQ(body(),
            (nlohmann::json{{"token", "tok-200"}, {"setbadgecount", 0}, {"platform", "-1"}}));
}

TEST_F(Push, NotificationMarksTheSessionsStaleAndClearsTheBadgeWithTheStoredToken) {
  writeDeviceToken("stored");
  // With no current token, the one sent below has to come from storage.
  setCurrentDeviceToken(std::nullopt);
  onNotification({{"type", "remote"}, {"alert", "Your turn"}});
  EXPECT_EQ(globals.contentchanged, 1);
  auto open = net_->open();
  // The badge request goes first, then the statistics, which carry no token.
  ASSERT_EQ(open.size(), 2u);
  EXPECT_EQ(open[0].url, "https://127.0.0.1:8443/push/badge");
  EXPECT_EQ(nlohmann::json::parse(*open[0].body)["token"], "stored");
  EXPECT_EQ(open[1].url, "https://127.0.0.1:8443/push/stats");
  EXPECT_EQ(nlohmann::json::parse(*open[1].body), (nlohmann::json{{"platform", "-1"}}));

  onResume();
  EXPECT_EQ(nlohmann::json::parse(*last().body)["token"], "stored");
}

TEST(PushPrinter, SortsKeysAndIndentsNestedRecords) {
  // Nested keys sit three spaces further in than the prefix, texts lose their quotes, and arrays
  // are printed as JSON.
  const auto record = nlohmann::json::parse(R"({"b":1,"a":{"y":"t","x":true},"c":[1]})");
  EXPECT_EQ(Pushbots::formatTable(record, "> "),
            "> a:\n>    x: true\n>    y: t\n> b: 1\n> c: [1]\n");
}

}  // namespace
