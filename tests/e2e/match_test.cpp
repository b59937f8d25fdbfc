// A whole match between Alice and Bob, two real games running at once against the real server,
// played as people play it: both sign in for the first time; Alice starts a game with a stranger
// (Bob) and Bob buys bombs in the shop. Round one: Alice draws Bob and sends it; Bob, looking at
// his menu all along, is told by a push notification and sees his guessing turn at once; he
// spells the celebrity with the tiles and a bomb and wins. Round two: Bob draws Alice back and
// Alice passes. Then Bob starts a game with his friend Alice; round three: he draws her, and she
// reports the drawing and guesses it. Last, Bob opens his gallery and the picture view.
//
// The games are driven a line at a time (see driven_games.h), so the two players' moves happen in
// the order written here. At the end the server's sessions, coins, inventories, galleries and
// reports must be what the players did, and both profiles' "savedata" must still name them.
//
// With QUILLORA_TOUR_DIR set, the run also leaves the screenshot tour's pictures of the turn
// screens, the menus in play and the gallery there (scripts/screens does this).
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "db.h"
#include "driven_games.h"
#include "game_run.h"
#include "game_server.h"
#include "live_server.h"
#include "moderation.h"
#include "play/guess_board.h"
#include "turns.h"

namespace {

using nlohmann::json;
using quillora::test::DrivenGames;
using quillora::test::LiveServer;
using quillora::test::Player;
using namespace quillora::test::turns;

// The proof headers of a player the game signed in, without changing their record.
Player proofOf(LiveServer& server, const std::string& who) {
  const auto [fbid, token] = server.graphUser(who);
  const auto reply = server.post("players/findbyfb/" + fbid,
                                 quillora::test::form({{"fbid", fbid}, {"fbtoken", token}}));
  EXPECT_EQ(reply.status, 200) << reply.raw;
  if (reply.status != 200) return {};
  return {reply.body["items"]["id"], fbid, reply.body["items"]["blobid"], token};
}

// The celebrity of the drawing `as` has to guess in `session`.
std::string toGuess(LiveServer& server, const Player& as, const std::string& session) {
  const auto content = server.get("usercontents/" + as.id + "/" + session, &as);
  if (!content.body.contains("answer")) return "(nothing to guess: " + content.raw + ")";
  return content.body["answer"][0]["value"];
}

json sessionOf(LiveServer& server, const Player& as, const std::string& otherId) {
  const auto reply = server.get("gamesessions/fetch/" + as.id, &as);
  json found = json::array();
  for (const auto& s : reply.body["items"])
    if (s["player1_id"] == otherId || s["player2_id"] == otherId) found.push_back(s);
  return found;
}

// (drawer, drawn, celebrity, guessed) of each picture in a gallery, newest first.
using Picture = std::tuple<std::string, std::string, std::string, int>;
std::vector<Picture> gallery(LiveServer& server, const Player& as) {
  std::vector<Picture> pictures;
  const auto reply = server.get("usercontents/gallery/" + as.id, &as);
  EXPECT_TRUE(reply.body.contains("items")) << reply.status << " " << reply.raw;
  for (const auto& item : reply.body["items"])
    pictures.emplace_back(item["byplayer_id"], item["ofplayer_id"], item["question"]["value"],
                          item["guessed"].get<int>());
  return pictures;
}

json savedata(const DrivenGames& games, const std::string& who) {
  std::ifstream in(games.dataHome() / "quillora" / who / "documents" / "savedata");
  return json::parse(in, nullptr, false);
}

TEST(WholeMatch, ThreeRoundsBetweenTwoGamesWithPushShopGalleryAndAReport) {
  // The push stand-in holds a poll as long as the game expects, so no poll looks cut short.
  LiveServer server(json{{"pushPollHoldMs", 25000}});
  const auto dir =
      std::filesystem::path(testing::TempDir()) / ("quillora-match-" + std::to_string(getpid()));
  std::filesystem::remove_all(dir);
  const std::string root = "https://127.0.0.1:" + std::to_string(server.port()) + "/";
  DrivenGames games(root, server.dataDir() / "cert.pem", dir);
  auto play = [&](const std::string& who, const std::string& lines) {
    return games.play(who, lines);
  };
  const char* tourDir = std::getenv("QUILLORA_TOUR_DIR");
  const Tour tour{tourDir ? std::filesystem::absolute(tourDir).string() : ""};

  // Bob first: the stranger Alice is given must have signed in.
  games.launch("bob");
  ASSERT_EQ(play("bob", kFirstSignIn), "");
  games.launch("alice");
  ASSERT_EQ(play("alice", kFirstSignIn), "");
  const Player alice = proofOf(server, "alice"), bob = proofOf(server, "bob");
  ASSERT_FALSE(alice.id.empty());
  ASSERT_FALSE(bob.id.empty());

  // Alice's game with a stranger; Bob's menu lists it as soon as he is told.
  ASSERT_EQ(play("alice", std::string(kNewGame) + R"(tap "Stranger"
waitfor "A game session has now been started with Bob" 10
tap "OK"
waitfor "make Bob famous" 10
)"),
            "");
  ASSERT_EQ(play("bob", "waitfor \"I am waiting for Alice to draw\" 10\n"), "");
  const json stranger = sessionOf(server, bob, alice.id);
  ASSERT_EQ(stranger.size(), 1u) << stranger;
  const std::string s = stranger[0]["id"];
  EXPECT_EQ(stranger[0]["player1_id"], alice.id);

  // Bob buys ten bombs from his menu (400 coins, 3 bombs).
  ASSERT_EQ(play("bob", R"(waitfor "400" 10
tap "SHOP"
waitfor "Bombs x 10" 10
settle
tap "100 coins"
waitfor "This item costs 100 coins" 5
tap "OK, Buy now"
waitfor "300" 10
waitfor "13" 5
settle
)"),
            "");

  // Round one. Bob stays on his menu while Alice draws him: the notification brings his turn
  // long before the menu's next refresh.
  const std::size_t bobSawSoFar = games.log("bob").size();
  ASSERT_EQ(play("alice", drawingTurn("make Bob famous", "I am waiting for Bob to guess", tour)),
            "");
  ASSERT_EQ(play("bob", "waitfor \"Guess who Alice's turned you into\" 10\n" +
                            tour.shot("menu_bob.png", "count @\"thumbnail\" 1 10\n")),
            "");
  const std::string told = games.log("bob").substr(bobSawSoFar);
  EXPECT_NE(told.find("kind: drawn"), std::string::npos) << told;
  EXPECT_LT(told.find("Recieved a push"), told.rfind("script line")) << told;
  const std::string first = toGuess(server, bob, s);
  ASSERT_EQ(play("bob", "tap \"Guess who Alice's turned you into\"\nwaitfor \"Pass\" 10\n" +
                            spell(first, 1, play::targetOf(first).size() / 2,
                                  tour.shot("guess.png", "waitfor @\"drawing\" 10\n")) +
                            R"(waitfor "You correctly guessed" 10
waitfor "You win 20 gold coins!" 2
)" + tour.shot("guess_win.png") +
                            R"(tap "OK"
waitfor "make Alice famous" 10
waitfor "320" 10
)"),
            "");

  // Round two: Bob draws Alice back; she passes and draws next.
  ASSERT_EQ(play("bob", drawingTurn("make Alice famous", "I am waiting for Alice to guess")), "");
  const std::string second = toGuess(server, alice, s);
  ASSERT_EQ(play("alice", R"(waitfor "Guess who Bob's turned you into" 10
tap "Guess who Bob's turned you into"
waitfor "Pass" 10
tap "Pass"
waitfor "The answer was" 5
)" + tour.shot("guess_pass.png", "waitfor @\"drawing\" 10\n") +
                              R"(tap "OK"
waitfor "make Bob famous" 10
)"),
            "");
  ASSERT_EQ(play("bob", "waitfor \"I am waiting for Alice to draw\" 10\n"), "");

  // Bob's game with his friend Alice; round three: he draws her, she reports the drawing and
  // then spells it.
  ASSERT_EQ(play("bob", std::string(kNewGame) + R"(tap "Friend"
waitfor "Invite Alice Archer" 10
tap "Invite Alice Archer"
waitfor "A game session has now been started with Alice" 10
tap "OK"
waitfor "make Alice famous" 10
)"),
            "");
  json both = sessionOf(server, bob, alice.id);
  ASSERT_EQ(both.size(), 2u) << both;
  const std::string f = both[0]["id"];  // the newest first
  ASSERT_NE(f, s);
  EXPECT_EQ(both[0]["player1_id"], bob.id);
  ASSERT_EQ(play("alice", "waitfor \"I am waiting for Bob to draw\" 10\n"), "");
  ASSERT_EQ(play("bob", drawingTurn("make Alice famous", "I am waiting for Alice to guess")), "");
  ASSERT_EQ(play("alice", "waitfor \"Guess who Bob's turned you into\" 10\n" +
                              tour.shot("menu.png", "count @\"thumbnail\" 2 10\n")),
            "");
  const std::string third = toGuess(server, alice, f);
  ASSERT_EQ(play("alice", R"(tap "Guess who Bob's turned you into"
waitfor "Pass" 10
tap "Report content"
waitfor "Report this drawing?" 10
)" + tour.shot("guess_report_ask.png") +
                              R"(tap "Report"
waitfor "Content reported" 10
)" + tour.shot("guess_report.png") +
                              R"(tap "OK"
)" + spell(third) + R"(waitfor "You correctly guessed" 10
tap "OK"
count "make Bob famous" 2 10
waitfor "420" 10
)"),
            "");

  // Bob's gallery: his two drawings and the one of him he guessed; the newest opens.
  ASSERT_EQ(play("bob", R"(tap @"images/shareButton.png"
waitfor "My picture gallery" 10
)" + tour.shot("sharemenu.png") +
                            R"(tap "My picture gallery"
waitfor "My Gallery" 10
count @"thumbnail" 3 10
)" + tour.shot("gallery.png") +
                            R"(# the newest, top left
tapat 70 156
waitfor )" + quote(third) + R"( 10
waitfor "Back to gallery" 5
)" + tour.shot("galleryzoom.png", "waitfor @\"picture\" 10\n") +
                            R"(
tap "Back to gallery"
waitfor "My Gallery" 10
)"),
            "");
  ASSERT_EQ(games.quit("alice"), "");
  ASSERT_EQ(games.quit("bob"), "");

  // The server holds what the players did.
  both = sessionOf(server, alice, bob.id);
  ASSERT_EQ(both.size(), 2u) << both;
  EXPECT_EQ(both[0]["id"], f);
  EXPECT_EQ(both[0]["status"], "2");  // Alice, the second player, draws next
  EXPECT_EQ(both[1]["id"], s);
  EXPECT_EQ(both[1]["status"], "1");  // Alice, the first player, draws next after her pass
  EXPECT_EQ(server.coins(alice), 420);
  EXPECT_EQ(server.coins(bob), 320);
  EXPECT_EQ(e2e::inventory(server, alice, "bombs"), 3);
  EXPECT_EQ(e2e::inventory(server, bob, "bombs"), 12);
  EXPECT_EQ(gallery(server, bob), (std::vector<Picture>{{bob.id, alice.id, third, 1},
                                                        {bob.id, alice.id, second, 0},
                                                        {alice.id, bob.id, first, 1}}));
  EXPECT_EQ(gallery(server, alice),
            (std::vector<Picture>{{bob.id, alice.id, third, 1}, {alice.id, bob.id, first, 1}}));
  quillora::server::Database database(quillora::server::databaseFile(server.dataDir()));
  auto db = database.lease();
  const json reports = quillora::server::reportedContents(*db);
  ASSERT_EQ(reports.size(), 1u) << reports;
  EXPECT_EQ(reports[0]["byplayer_id"], bob.id);
  EXPECT_EQ(reports[0]["reports"], 1);
  EXPECT_EQ(reports[0]["id"],
            server.get("usercontents/gallery/" + alice.id, &alice).body["items"][0]["id"]);

  // Each profile still names its player, with the install id the server was given.
  for (const auto& [who, player] : {std::pair{"alice", alice}, std::pair{"bob", bob}}) {
    SCOPED_TRACE(who);
    const json saved = savedata(games, who);
    ASSERT_TRUE(saved.is_object());
    EXPECT_EQ(saved.value("player_id", ""), player.id);
    EXPECT_EQ(saved.value("fbid", ""), player.fbid);
    EXPECT_FALSE(saved.value("installid", "").empty());
    auto row = db->query("SELECT installid FROM players WHERE id = ?1", {std::stoll(player.id)});
    ASSERT_TRUE(row.step());
    EXPECT_EQ(row.text(0), saved.value("installid", ""));
  }
  std::filesystem::remove_all(dir);
}

}  // namespace
