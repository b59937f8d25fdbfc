// "Add a friend": reached from the settings and from the empty friend list; the invitation code,
// a friend added by name or by code with the sign-in service's answer shown, requests said yes
// to, and the session's friend list brought up to date.
#include "info_fixture.h"
#include "platform/text_field.h"

using namespace info_test;

namespace {

// Starts every test signed in and on the screen, with its first request already out. Nothing is
// answered by itself: a test feeds each reply by hand, in the order the screen asks, because the
// next request goes out only once the one before is answered.
struct AddFriendTest : ::testing::Test {
  AddFriendTest() {
    game.signedIn();
    game.goTo("scene_addfriend");
  }
  // The Graph requests made so far, as "METHOD path".
  std::vector<std::string> requests() {
    std::vector<std::string> out;
    for (const auto& call : game.facebook().callsOf("request"))
      out.push_back(call.method + " " + call.target);
    return out;
  }
  // The reply names no request, so the order of the calls decides which one it answers.
  void answer(const std::string& body, bool isError = false) {
    game.facebook().fireRequest(body, isError);
  }
  TestGame game;
};

TEST_F(AddFriendTest, ShowsTheCodeThenAddsByNameOrCodeSayingWhatCameOfIt) {
  EXPECT_TRUE(game.shows("Add a friend"));
  EXPECT_EQ(requests(), std::vector<std::string>{"GET me/invitecode"});  // one at a time
  answer(R"({"code":"K7QM-3XPA","link":"https://127.0.0.1:8443/graph/invite/K7QM-3XPA"})");
  EXPECT_TRUE(game.shows("K7QM-3XPA"));
  answer(R"({"data":[],"sent":[]})");

  // `field` is the parameter the typed text travels under. "Max" goes as "name" to
  // me/friendrequests, while "ab2c-defg" goes as "code" to me/friends/code; "friends" in the reply
  // then picks between "Asked" and "are friends now".
  struct Case {
    std::string typed, path, field, reply, shown;
    bool isError = false;
  } cases[] = {
      {"Max", "me/friendrequests", "name", R"({"success":true,"id":"1001","friends":false})",
       "Asked Max: you are friends once they say yes."},
      {"Ivy", "me/friendrequests", "name", R"({"success":true,"id":"1002","friends":true})",
       "You and Ivy are friends now."},
      {"ab2c-defg", "me/friends/code", "code", R"({"success":true,"id":"1003","friends":true})",
       "You are friends now."},
      {"Nobody", "me/friendrequests", "name",
       R"({"error":{"message":"No player has that name","code":100}})", "No player has that name",
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    const std::size_t before = requests().size();
    // The field can be tapped by its hint while that shows, otherwise by its name. Ctrl+A then
    // selects what an earlier case left, so that typing replaces it.
    ASSERT_TRUE(game.tap("Name or invitation code") || game.tapNamed("friend"));
    game.app().ui().key("ctrl+a");
    game.app().ui().type(c.typed);
    ASSERT_TRUE(game.tap("Add"));
    EXPECT_TRUE(game.shows("Asking..."));
    const auto calls = game.facebook().callsOf("request");
    // Exactly one new request, which makes `calls.back()` below the one "Add" sent.
    ASSERT_EQ(calls.size(), before + 1);
    EXPECT_EQ(calls.back().target, c.path);
    EXPECT_EQ(calls.back().method, "POST");
    EXPECT_EQ(calls.back().params.at(c.field), c.typed);
    answer(c.reply, c.isError);
    EXPECT_TRUE(game.shows(c.shown));
    // A refusal is followed by no further requests here, so there is nothing more to answer.
    if (c.isError) continue;
    // Then the friend list, for the invitation screen, and the requests again.
    answer(R"({"data":[{"id":"1001","name":"Max Moss","first_name":"Max"}]})");
    answer(R"({"data":[],"sent":[]})");
    ASSERT_TRUE(globals.friendslist);
    EXPECT_EQ(globals.friendslist->at(0).name, "Max Moss");
  }
}

// The id in the list, 1005, has to come back in the path of the acceptance.
TEST_F(AddFriendTest, ARequestIsSaidYesToAndTheBackKeyLeadsToTheSettings) {
  answer(R"({"code":"K7QM-3XPA"})");
  answer(R"({"data":[{"id":"1005","name":"Zoë Archer"}],"sent":[]})");
  EXPECT_TRUE(game.shows("Zoë Archer asked to be your friend"));
  ASSERT_TRUE(game.tap("Say yes"));
  EXPECT_EQ(requests().back(), "POST me/friendrequests/1005/accept");
  answer(R"({"success":true})");
  EXPECT_TRUE(game.shows("You and Zoë Archer are friends now."));
  game.app().key("back");
  EXPECT_EQ(game.currentScene(), "scene_settings");
  // The focused field is kept outside any one scene, so it is looked at after the screen has been
  // left.
  EXPECT_EQ(platform::TextField::focused(), nullptr);
}

TEST(AddFriendWays, TheSettingsAndAnEmptyFriendListLeadThere) {
  TestGame game;
  game.signedIn();
  game.goTo("scene_settings");
  ASSERT_TRUE(game.touchBegan("Add a friend"));
  EXPECT_EQ(game.currentScene(), "scene_addfriend");
  // Set but empty, which is not the same as unset: the list is known and has nobody in it. It has
  // to be in place before the invitation screen is entered.
  globals.friendslist = std::vector<Friend>{};
  game.goTo("scene_invite");
  EXPECT_TRUE(game.shows("None of your friends plays Quillora yet."));
  ASSERT_TRUE(game.tap("Add a friend"));
  EXPECT_EQ(game.currentScene(), "scene_addfriend");
}

}  // namespace
