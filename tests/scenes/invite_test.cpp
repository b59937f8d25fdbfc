// The invitation screen: a row per Facebook friend with their picture (fetched once, shown as its
// download ends, looked for again 4 seconds after a row is drawn), and a tap that finds the friend's player and starts a
// session with them, or says that nobody was found.
#include <fstream>

#include "api/pictures.h"
#include "new_game_fixture.h"
#include "platform/widgets.h"
#include "scenes/furniture.h"
#include "storage/storage.h"

using namespace new_game_test;

namespace {

Friend friendOf(const std::string& id, const std::string& name) {
  return {id, name.substr(0, name.find(' ')), name, "https://graph.example/" + id + "/picture.jpg",
          nullptr};
}

void writeTemporary(TestGame& game, const std::string& name) {
  auto path = game.engine().files().path(name, platform::Folder::Temporary);
  ASSERT_TRUE(path);
  std::ofstream(*path, std::ios::binary) << "\xFF\xD8\xFF\xD9";
}

struct InviteTest : ::testing::Test {
  InviteTest() {
    globals.friendslist = {friendOf("2001", "Bob Baker"), friendOf("2002", "Cy Cole")};
    game.goTo("scene_menu");
    game.goTo("scene_invite");
  }

  platform::TableView& list() {
    for (const auto& child : game.engine().scenes().current()->view().children())
      if (auto* table = dynamic_cast<platform::TableView*>(child.get())) return *table;
    throw std::runtime_error("no list");
  }
  std::vector<std::string> rows() {
    std::vector<std::string> texts;
    for (std::size_t i = 0; i < list().rowCount(); ++i)
      texts.push_back(list().row(i).fields.at("linetext"));
    return texts;
  }
  bool hasPicture(std::size_t row) {
    for (const auto& child : list().rowView(row).children())
      if (child->name() == "friendpicture") return true;
    return false;
  }
  // Taps friend `row` and answers the search with `reply`.
  void pick(std::size_t row, const json& reply) {
    game.tap(list().row(row).fields.at("linetext"));
    game.reply("players/knownplayer/1/" + list().row(row).fields.at("theirfbid"), 200, reply);
  }

  NewGame n{"scene_menu"};
  TestGame& game = n.game;
};

TEST_F(InviteTest, ARowPerFriendInOrderEachFetchingItsPictureOnce) {
  EXPECT_TRUE(game.shows("Invite a friend to play"));
  EXPECT_EQ(rows(), (std::vector<std::string>{"Invite Bob Baker", "Invite Cy Cole"}));
  EXPECT_EQ(list().row(0).fields.at("theirfbid"), "2001");
  EXPECT_EQ(list().row(0).fields.at("imgfile"), "fbfriend_2001.jpg");
  EXPECT_FALSE(game.engine().ads().bannerShowing());
  EXPECT_FALSE(globals.insession);  // the screen's first load leaves no session open

  const auto downloads = game.made("graph.example/");
  ASSERT_EQ(downloads.size(), 2u);
  EXPECT_TRUE(downloads[0].isDownload);
  EXPECT_EQ(downloads[0].url, "https://graph.example/2001/picture.jpg");
  EXPECT_EQ(downloads[0].fileName, "fbfriend_2001.jpg");
  EXPECT_TRUE(downloads[0].headers.empty());  // a Facebook picture: no game-server headers

  // Bob's picture shows the moment its download ends with the file there, without waiting for
  // the look 4 seconds after his row was drawn; Cy's download leaves no file.
  writeTemporary(game, "fbfriend_2001.jpg");
  game.failRequest("2001/picture.jpg");
  EXPECT_TRUE(hasPicture(0));
  game.failRequest("2002/picture.jpg");
  game.advance(4000);
  EXPECT_FALSE(hasPicture(1));
  writeTemporary(game, "fbfriend_2002.jpg");
  game.advance(10000);
  EXPECT_FALSE(hasPicture(1));  // one more look only

  // The next showing rebuilds the rows from the files, and fetches nothing again.
  game.goTo("scene_menu");
  game.goTo("scene_invite");
  EXPECT_EQ(rows().size(), 2u);
  EXPECT_TRUE(hasPicture(0));
  EXPECT_TRUE(hasPicture(1));
  EXPECT_EQ(game.made("graph.example/").size(), 2u);
}

// A thousand friends: the rows in view are drawn, their pictures come first and only a few at a
// time, and those not started when the screen is left are not fetched; the next showing asks for
// the ones still missing.
TEST_F(InviteTest, ManyFriendsDrawWhatShowsAndFetchAFewPicturesAtATimeTheShownFirst) {
  auto& net = game.network();
  auto downloading = [&net] {
    std::vector<platform::RecordedRequest> open;
    for (const auto& request : net.open())
      if (request.isDownload) open.push_back(request);
    return open;
  };
  for (const auto& request : downloading()) net.fail(request.id);  // the two friends' pictures
  std::vector<Friend> friends;
  for (int i = 0; i < 1000; ++i)
    friends.push_back(friendOf(std::to_string(3000 + i), "F " + std::to_string(i)));
  globals.friendslist = friends;
  game.goTo("scene_menu");
  game.goTo("scene_invite");
  ASSERT_EQ(rows().size(), 1000u);
  std::size_t drawn = 0;
  for (std::size_t i = 0; i < list().rowCount(); ++i) drawn += list().rowShown(i);
  EXPECT_LT(drawn, 30u);
  EXPECT_TRUE(list().rowShown(0));
  EXPECT_FALSE(list().rowShown(999));

  // Scrolled to the middle: as downloads end, the pictures of the rows drawn at the top go next,
  // then those drawn in the middle, and only then those not drawn.
  list().scrollToY(-500 * furniture::kListRowHeight);
  auto rowOf = [](const platform::RecordedRequest& r) {
    return std::stoul(r.fileName.substr(std::string("fbfriend_").size())) - 3000;
  };
  for (std::size_t done = 0; done < drawn; ++done) {
    const auto open = downloading();
    ASSERT_EQ(open.size(), api::kPicturesAtOnce);
    EXPECT_EQ(rowOf(open.front()), done);
    net.fail(open.front().id);
  }
  for (int middle = 0; middle < 8; ++middle) {
    const auto open = downloading();
    ASSERT_EQ(open.size(), api::kPicturesAtOnce);
    EXPECT_TRUE(rowOf(open.back()) >= 400 && list().rowShown(rowOf(open.back())))
        << open.back().fileName;
    net.fail(open.front().id);
  }
  // The screen is left: what is on its way goes on, nothing else starts.
  game.goTo("scene_menu");
  for (const auto& request : downloading()) net.fail(request.id);
  EXPECT_TRUE(downloading().empty());
  EXPECT_EQ(game.made("graph.example/3").size(), drawn + 8 + api::kPicturesAtOnce);
  game.goTo("scene_invite");
  EXPECT_EQ(downloading().size(), api::kPicturesAtOnce);

  // More friends than the social network lets anyone have: the list stops at its limit.
  friends.resize(5001, friendOf("9999", "One Too Many"));
  globals.friendslist = friends;
  game.goTo("scene_menu");
  game.goTo("scene_invite");
  EXPECT_EQ(rows().size(), 5000u);
}

TEST_F(InviteTest, WithoutFriendsTheListIsEmpty) {
  globals.friendslist.reset();
  game.goTo("scene_menu");
  game.goTo("scene_invite");
  EXPECT_TRUE(rows().empty());
  globals.friendslist = std::vector<Friend>{};
  game.goTo("scene_menu");
  game.goTo("scene_invite");
  EXPECT_TRUE(rows().empty());
}

// The notice comes with the server's answer to the creation: that the game has started once it
// was made, that it could not be started otherwise; either way the list is marked for fetching.
TEST_F(InviteTest, AFriendWhoPlaysGetsASessionAndTheNoticeOnceTheServerAnswers) {
  globals.contentchanged = 0;
  game.tap("Invite Bob Baker");
  const auto search = game.open("players/knownplayer/1/2001");
  ASSERT_TRUE(search);
  EXPECT_EQ(search->method, "GET");
  EXPECT_EQ(search->headers.at("fbtoken"), "token-1");
  game.reply("players/knownplayer/1/2001", 200, found({opponent("9", "Bob"), opponent("5", "X")}));

  EXPECT_EQ(n.creation(), "player1_id=1&category=4&player2_id=9&status=1&started=1&challenger=1");
  EXPECT_EQ(globals.randomsname, "Bob");
  EXPECT_EQ(globals.randomsid, "9");
  EXPECT_EQ(game.currentScene(), "scene_invite");
  EXPECT_EQ(globals.contentchanged, 0);
  game.tap("Invite Cy Cole");  // no second game while the first is being made
  EXPECT_EQ(game.made("players/knownplayer").size(), 1u);
  game.reply("api/v1/gamesessions", 200, made());
  EXPECT_EQ(game.currentScene(), "scene_alert");
  EXPECT_TRUE(game.shows("A game session has now been started with Bob"));
  EXPECT_EQ(globals.contentchanged, 1);

  for (const CreationCase& c : unmadeCases()) {
    SCOPED_TRACE(c.name);
    game.goTo("scene_invite");
    globals.contentchanged = 0;
    pick(0, found({opponent("9", "Bob")}));
    n.answerCreation(c);
    EXPECT_EQ(game.currentScene(), "scene_alert");
    EXPECT_TRUE(game.shows("The game session could not be started, please try again later."));
    EXPECT_EQ(globals.contentchanged, 1);
  }
}

TEST_F(InviteTest, TheFriendsOpenToRandomDecidesTheSeats) {
  for (const SeatCase& c : seatCases()) {
    SCOPED_TRACE(c.name);
    game.goTo("scene_invite");
    pick(1, found({opponent("9", "Cy", c.opentorandom)}));
    EXPECT_EQ(n.creation(), c.body);
    game.reply("api/v1/gamesessions", 200, {{"error", false}});
  }
}

TEST_F(InviteTest, AFriendWhoHasNeverPlayedIsNotFound) {
  pick(0, found({}));
  EXPECT_EQ(game.currentScene(), "scene_alert");
  EXPECT_TRUE(game.shows("No player found, please try again later."));
  EXPECT_FALSE(game.shows("Share"));
  EXPECT_EQ(n.creations(), 0u);
  globals.nextaction = "gallery";  // whatever it holds by then
  ASSERT_TRUE(game.tap("OK"));
  EXPECT_EQ(game.currentScene(), "scene_menu");
  EXPECT_EQ(globals.nextaction, "menu");
}

TEST_F(InviteTest, AFailedSearchChangesNothingAndTheFriendCanBeTappedAgain) {
  game.tap("Invite Bob Baker");
  game.failRequest("players/knownplayer/1/2001");
  game.tap("Invite Bob Baker");
  game.replyText("players/knownplayer/1/2001", 200, "not json");
  EXPECT_EQ(game.currentScene(), "scene_invite");
  EXPECT_EQ(n.creations(), 0u);

  // Of two friends tapped one after the other, the second decides.
  game.tap("Invite Bob Baker");
  game.tap("Invite Cy Cole");
  game.reply("players/knownplayer/1/2001", 200, found({opponent("9", "Bob")}));
  EXPECT_EQ(game.currentScene(), "scene_invite");
  game.reply("players/knownplayer/1/2002", 200, found({opponent("12", "Cy")}));
  EXPECT_EQ(globals.randomsname, "Cy");
  EXPECT_EQ(n.creations(), 1u);
}

TEST_F(InviteTest, CornerButtonsAndTheBackKey) {
  game.app().tapNamed("images/optionsButton.png");
  EXPECT_EQ(game.currentScene(), "scene_menu");
  game.goTo("scene_invite");
  game.app().tapNamed("images/shareButton.png");
  EXPECT_EQ(game.currentScene(), "scene_sharemenu");
  game.goTo("scene_invite");
  game.app().key("back");
  EXPECT_EQ(game.currentScene(), "scene_menu");
}

}  // namespace
