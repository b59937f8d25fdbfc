// The rules that bound what one player can take: proofs that expire, hashed blobids, private
// files, flow limits, bounded pictures, kept lists dropped only for the players a write touched.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "db.h"
#include "game_server.h"
#include "live_server.h"
#include "moderation.h"
#include "picture.h"
#include "progressive_jpeg.h"
#include "schema.h"
#include "util.h"

namespace quillora::test {
namespace {

namespace fs = std::filesystem;

// The server's tables, opened as the moderation command opens them.
struct Tables {
  // Only a reference is kept, so the database behind tables() has to outlive this object. A
  // temporary such as Tables(server) is enough for a single statement.
  explicit Tables(LiveServer& server) : database(server.tables()) {}
  std::optional<int64_t> integer(const char* sql, const std::vector<server::Value>& values = {}) {
    // The lease is local to each call and ends on return, so a test holds none from here while it
    // sends its next request.
    auto db = database.lease();
    return db->integer(sql, values);
  }
  void exec(const char* sql, const std::vector<server::Value>& values = {}) {
    auto db = database.lease();
    db->exec(sql, values);
  }
  server::Database& database;
};

// Makes a Graph test user's token one that the Graph no longer knows; its records are in the
// data dir, or in the game's PostgreSQL.
void revokeToken(LiveServer& live, const std::string& fbid) {
  // Declared before the lease below, so that it is destroyed after it: the lease must not outlive
  // the database it came from. It stays null unless the engine is SQLite.
  std::unique_ptr<server::Database> own;
  if (live.engine() == server::Engine::Sqlite) {
    own = std::make_unique<server::Database>((live.dataDir() / "graph.db").string());
  }
  auto db = (own ? *own : live.tables()).lease();
  // The token and its hash change together, so the old token matches neither column. The fbid
  // inside the new value keeps two revoked users apart: user 7 gets "revoked-7" and the hash of
  // that.
  db->exec("UPDATE graph_users SET access_token = ?2, token_hash = ?3 WHERE id = ?1",
           {fbid, "revoked-" + fbid, server::sha256Hex("revoked-" + fbid)});
}

// True when group and others have no permission bit at all: 0600 & 077 is 0, while 0640 & 077 is
// 040 and fails. A path that cannot be examined, such as a missing file, also gives false, so a
// caller's check covers existence too.
bool privateMode(const fs::path& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && (info.st_mode & 077) == 0;
}

// Holds no server of its own, unlike a fixture with a ready one: each test builds its LiveServer
// from the engine parameter, because several need settings that must be in place at start.
class Rules : public testing::TestWithParam<server::Engine> {};

TEST_P(Rules, ARevokedTokenIsRefusedOnceItsGraphAnswerIsTooOld) {
  // A Graph answer holds for no time at all here, so every request asks again.
  LiveServer server(GetParam(), nlohmann::json{{"graphCacheSeconds", 0}});
  QUILLORA_REQUIRE_RUNNING(server);
  auto alice = server.signIn("alice");
  const std::vector<std::string> paths = {
      "gamesessions/fetch/" + alice.id, "inventories/player/" + alice.id, "categories/" + alice.id};
  // Asserted before the token is revoked, so that the 403s below can only be due to the revocation
  // and not to a wrong path or a failed sign-in.
  for (const auto& path : paths) ASSERT_EQ(server.get(path, &alice).status, 200) << path;
  revokeToken(server, alice.fbid);
  for (const auto& path : paths) EXPECT_EQ(server.get(path, &alice).status, 403) << path;
  // The proof is forgotten, not only refused.
  Tables tables(server);
  EXPECT_EQ(tables.integer("SELECT count(*) FROM player_tokens WHERE player_id = ?1",
                           {std::stoll(alice.id)}),
            0);
}

TEST_P(Rules, AnOldProofIsCheckedAgainAndHoldsWhileTheGraphVouches) {
  LiveServer server(GetParam());
  QUILLORA_REQUIRE_RUNNING(server);
  auto alice = server.signIn("alice");
  Tables tables(server);
  // Time 0 makes the proof far older than the cache period, without waiting for it to run out. The
  // Graph still knows the token, so the request that follows must succeed.
  tables.exec("UPDATE player_tokens SET checked = 0");
  EXPECT_EQ(server.get("inventories/player/" + alice.id, &alice).status, 200);
  // The time must have been written afresh, within the last hour. With no row left, min() has no
  // value and value_or(0) makes the comparison fail instead of passing by accident.
  EXPECT_GT(tables.integer("SELECT min(checked) FROM player_tokens").value_or(0),
            server::nowSeconds() - 3600);
}

TEST_P(Rules, BlobidsAreKeptAsHashesAndStayTheSameAcrossSignIns) {
  LiveServer server(GetParam());
  QUILLORA_REQUIRE_RUNNING(server);
  auto alice = server.signIn("alice");
  Tables tables(server);
  // The two counts belong together: the plain blobid is found nowhere in the column, and its
  // SHA-256 is found exactly once. The first alone would also hold if nothing had been stored.
  EXPECT_EQ(tables.integer("SELECT count(*) FROM players WHERE blobid = ?1", {alice.blobid}), 0);
  EXPECT_EQ(tables.integer("SELECT count(*) FROM players WHERE blobid = ?1",
                           {server::sha256Hex(alice.blobid)}),
            1);
  EXPECT_EQ(server.signIn("alice").blobid, alice.blobid);
  // A restart drops what the server held in memory, so the same blobid afterwards has to come from
  // what it keeps on disk or in its tables. The player object from before the restart must go on
  // working as well.
  server.restart();
  EXPECT_EQ(server.signIn("alice").blobid, alice.blobid);
  EXPECT_EQ(server.get("inventories/player/" + alice.id, &alice).status, 200);
}

// Not run per engine, since it looks at files that exist by these names in the data dir, the
// SQLite databases among them. A drawing is made first so that there are picture files and folders
// to examine.
TEST(RulesOnDisk, DataFilesAndFoldersAreTheServerUsersOnly) {
  LiveServer server;
  auto alice = server.signIn("alice");
  auto bob = server.signIn("bob");
  const auto session = server.createSession(alice, bob, "1");
  auto drawn =
      server.draw(alice, bob, session, server.firstQuestion(alice, "1"), makeJpeg(320, 320));
  ASSERT_EQ(drawn.status, 200);
  // The link in the reply is relative to the data dir, so joining the two gives the file, and its
  // parent is the folder that also holds the thumbs and social copies.
  const fs::path picture = server.dataDir() / drawn.body["items"]["link"].get<std::string>();
  for (const fs::path& path :
       {server.dataDir(), server.dataDir() / "quillora.db", server.dataDir() / "graph.db",
        server.dataDir() / "key.pem", server.dataDir() / "blobid.key", picture,
        picture.parent_path(), picture.parent_path() / "thumbs/drawing.jpg",
        picture.parent_path() / "social", server.dataDir() / "uploads/c"}) {
    EXPECT_TRUE(privateMode(path)) << path;
  }
}

TEST_P(Rules, PictureAddressesThatAreNotPicturesAre404) {
  LiveServer server(GetParam());
  QUILLORA_REQUIRE_RUNNING(server);
  auto alice = server.signIn("alice");
  auto bob = server.signIn("bob");
  const auto session = server.createSession(alice, bob, "1");
  auto drawn = server.draw(alice, bob, session, server.firstQuestion(alice, "1"), makeJpeg(64, 64));
  const std::string link = drawn.body["items"]["link"];
  const std::string folder = link.substr(0, link.rfind('/'));
  for (const std::string& path : std::vector<std::string>{
           folder, folder + "/", folder + "/thumbs", folder + "/social/", "uploads/",
           "uploads/c/00000000000000000000000000000000/drawing.jpg", "uploads/test",
           "uploads/c/" + std::string(32, 'g') + "/drawing.jpg", "uploads/../quillora.db",
           "uploads/x.jpg"}) {
    // Asked without a player, as is the real link at the end. The list mixes folders, a
    // well-formed name that was never stored, one with letters outside the hex digits, and a path
    // that climbs out of the uploads folder.
    const auto reply = server.get(path);
    EXPECT_EQ(reply.status, 404) << path;
    EXPECT_EQ(reply.body["error"], true) << path;
  }
  // The true address still answers, so the 404s above are not the result of refusing everything
  // under uploads.
  EXPECT_EQ(server.get(link).status, 200);
}

TEST_P(Rules, OversizedUploadsAreRefusedNamingTheLimit) {
  LiveServer server(GetParam(), nlohmann::json{{"uploadLimitBytes", 20000}});
  QUILLORA_REQUIRE_RUNNING(server);
  auto alice = server.signIn("alice");
  auto bob = server.signIn("bob");
  const auto session = server.createSession(alice, bob, "1");
  const auto question = server.firstQuestion(alice, "1");
  // Over the picture's limit but not the body's; then over the body's too.
  const std::pair<std::string, std::string> cases[] = {{std::string(30000, 'x'), "20000"},
                                                       {std::string(600000, 'x'), "544288"}};
  // The body's limit is the picture's plus 524288: 20000 + 524288 = 544288. So 30000 bytes pass
  // the body check and are stopped at 20000, while 600000 are stopped at 544288. The bytes are no
  // JPEG, yet the answer is 413 and not 415, so size is judged first.
  for (const auto& [bytes, limit] : cases) {
    const auto reply = server.draw(alice, bob, session, question, bytes);
    EXPECT_EQ(reply.status, 413);
    // A reply with no message reads as an empty string, in which the limit is not found, so the
    // check fails with the raw reply shown instead of throwing.
    EXPECT_NE(reply.body.value("message", "").find(limit), std::string::npos) << reply.raw;
  }
}

// A topic for sale shows its celebrities to those who bought it, and to the other player of a
// game on it, who draws on it in turn; to nobody else, and no other topic for sale to them.
TEST_P(Rules, ASoldTopicsCelebritiesAreForItsOwnersAndThePlayersOfItsGames) {
  LiveServer server(GetParam());
  QUILLORA_REQUIRE_RUNNING(server);
  auto alice = server.signIn("alice");
  auto bob = server.signIn("bob");
  auto carol = server.signIn("carol");
  EXPECT_EQ(server.get("questions/23", &alice).status, 403);
  EXPECT_EQ(server.get("questions/1", &alice).status, 200);
  // Item 2 is the coins. The amount is written straight into the table, for each player with such
  // a row, so that the purchase below cannot fail for want of coins.
  Tables(server).exec("UPDATE inventories SET value = 1000 WHERE item_id = 2");
  // Buying a topic is a post of item 3 with the topic's number as the value, here 23. Only Alice
  // buys, so Bob's 403 just after shows that the right is hers and not the server's as a whole.
  ASSERT_EQ(server.post("inventories/" + alice.id + "/3/23", "", &alice).status, 200);
  EXPECT_EQ(server.get("questions/23", &alice).status, 200);
  EXPECT_EQ(server.get("questions/23", &bob).status, 403);

  const auto session = server.createSession(alice, bob, "23");
  ASSERT_FALSE(session.empty());
  EXPECT_EQ(server.get("questions/23", &bob).status, 200);
  // Being in a game on topic 23 opens that topic alone to Bob. Topic 24 stays shut to him, and 23
  // stays shut to Carol, who is in no game on it.
  EXPECT_EQ(server.get("questions/24", &bob).status, 403);
  EXPECT_EQ(server.get("questions/23", &carol).status, 403);
  // The game goes on: Alice draws, Bob guesses it, then draws a celebrity of the topic himself.
  ASSERT_EQ(
      server.draw(alice, bob, session, server.firstQuestion(alice, "23"), makeJpeg(64, 64)).status,
      200);
  ASSERT_EQ(server.endTurn(bob, session, 2, server.drawingToGuess(bob, session), true).status, 200);
  const auto drawn =
      server.draw(bob, alice, session, server.firstQuestion(bob, "23"), makeJpeg(64, 64));
  EXPECT_EQ(drawn.status, 200) << drawn.raw;
  // The status goes 3 after Alice's drawing, 2 once Bob has ended his turn and 4 after Bob's
  // drawing, so 4 shows that the whole round was accepted.
  EXPECT_EQ(server.status(alice, session), "4");
}

TEST_P(Rules, NewGamesAreLimitedPerHourAndPerPlayer) {
  struct Case {
    const char* what;
    nlohmann::json settings;
    int allowed;
  };
  // Each case sets one limit and leaves the other at its default, so the refusal can be put down
  // to the limit named in `what`, which is also the trace shown on failure.
  const Case cases[] = {
      {"an hour's new games", {{"gamesPerHour", 3}}, 3},
      {"games under way", {{"maxSessionsPerPlayer", 2}}, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A new server for each case: games left over from the case before would count towards this
    // one's limit.
    LiveServer server(GetParam(), c.settings);
    QUILLORA_REQUIRE_RUNNING(server);
    auto alice = server.signIn("alice");
    auto bob = server.signIn("bob");
    // Each on a topic of its own: the same new game asked for again is answered, not counted.
    for (int i = 0; i < c.allowed; ++i)
      ASSERT_FALSE(server.createSession(alice, bob, std::to_string(1 + i)).empty());
    // One more, with the seats the other way round, is over the limit.
    const auto refused = server.post("gamesessions",
                                     "player1_id=" + bob.id + "&category=1&player2_id=" + alice.id +
                                         "&status=1&started=1&challenger=" + alice.id,
                                     &alice);
    EXPECT_EQ(refused.status, 429);
    EXPECT_EQ(refused.body["error"], true);
    // The refused request must leave nothing behind: the list holds the allowed games, 3 in the
    // first case and 2 in the second, and not one more.
    EXPECT_EQ(server.get("gamesessions/fetch/" + alice.id, &alice).body["items"].size(),
              size_t(c.allowed));
  }
}

TEST_P(Rules, AFullListStopsOthersFromAddingToIt) {
  LiveServer server(GetParam(), nlohmann::json{{"maxSessionsPerPlayer", 2}});
  QUILLORA_REQUIRE_RUNNING(server);
  auto alice = server.signIn("alice");
  auto bob = server.signIn("bob");
  auto carol = server.signIn("carol");
  // Bob's own games fill his bound.
  server.createSession(bob, alice, "1");
  // Bob is now in two games, which is his limit, while Alice is in one and Carol in one. Alice's
  // request below is therefore within her own bound, and its 429 can only come from Bob's.
  server.createSession(bob, carol, "1");
  const auto refused = server.post(
      "gamesessions",
      "player1_id=" + alice.id + "&category=2&player2_id=" + bob.id + "&status=1&started=1",
      &alice);
  EXPECT_EQ(refused.status, 429);
  // Sessions made around the limit (by the challenge command) still give a bounded list.
  Tables tables(server);
  {
    // The inner block ends the lease before the list is asked for over HTTP, so the test is not
    // holding a connection while the server needs one.
    auto db = tables.database.lease();
    for (int i = 0; i < 3; ++i) server::createChallenge(*db, carol.fbid, bob.fbid, 1);
  }
  // The list is cut to maxSessionsPerPlayer, 2 here, even when more games exist in the tables than
  // the limit would have let a request create.
  EXPECT_EQ(server.get("gamesessions/fetch/" + bob.id, &bob).body["items"].size(), 2u);
}

TEST_P(Rules, APlayerReportsAPictureOnce) {
  LiveServer server(GetParam());
  QUILLORA_REQUIRE_RUNNING(server);
  auto alice = server.signIn("alice");
  auto bob = server.signIn("bob");
  const auto session = server.createSession(alice, bob, "1");
  server.draw(alice, bob, session, server.firstQuestion(alice, "1"), makeJpeg(64, 64));
  const auto item = server.drawingToGuess(bob, session);
  // Repeats are answered 200 like the first report, so a client cannot tell them apart; only the
  // row count below shows that one was kept.
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(server.post("usercontents/report/nuff/" + item, "", &bob).status, 200);
  }
  EXPECT_EQ(Tables(server).integer("SELECT count(*) FROM reports"), 1);
}

TEST_P(Rules, PicturesAreBoundedBeforeTheyAreDecoded) {
  LiveServer server(GetParam());
  QUILLORA_REQUIRE_RUNNING(server);
  auto alice = server.signIn("alice");
  auto bob = server.signIn("bob");
  const auto session = server.createSession(alice, bob, "1");
  const auto question = server.firstQuestion(alice, "1");
  // The sizes sit on both sides of the bound: 1280 is allowed on both sides at once, and 1281 on
  // either side alone is refused. A width of 7 is refused as too small, and 1000 x 250 shows that
  // a long, flat picture within the bound is accepted.
  struct Case {
    int width, height, status;
  };
  // Twice the game's 640 a side, and no more.
  const Case cases[] = {{8, 4096, 415},    {4096, 8, 415},   {4096, 4096, 415}, {4000, 999, 415},
                        {7, 64, 415},      {1000, 250, 200}, {1280, 1280, 200}, {1281, 1000, 415},
                        {1000, 1281, 415}, {4032, 3024, 415}};
  for (const auto& c : cases) {
    const auto reply = server.upload(alice, makeJpeg(c.width, c.height),
                                     {{"byplayer_id", alice.id}, {"status", "2"}});
    EXPECT_EQ(reply.status, c.status) << c.width << " x " << c.height << " " << reply.raw;
  }
  // Hundreds of scans, each one more pass over the whole picture, are refused before the work.
  const auto scans = server.upload(alice, ::jpegOfManyScans(640, 640),
                                   {{"byplayer_id", alice.id}, {"status", "2"}});
  // Integer division keeps the class of the status, so 413 and 415 both give 4 and pass, while a
  // 500 gives 5 and fails. Which refusal it is does not matter here.
  EXPECT_EQ(scans.status / 100, 4) << scans.raw;
  // The tall drawing left nothing behind.
  EXPECT_EQ(server.draw(alice, bob, session, question, makeJpeg(8, 4096)).status, 415);
  // The uploads accepted above were sent outside a game and are not part of this count, so 0 means
  // that the refused drawing stored nothing.
  EXPECT_EQ(server.storedDrawings(), 0u);
}

TEST_P(Rules, TheSocialCopyIsEnlargedByTheDecoderOrIsThePictureItself) {
  LiveServer server(GetParam());
  QUILLORA_REQUIRE_RUNNING(server);
  auto alice = server.signIn("alice");
  auto bob = server.signIn("bob");
  // The same seats and topic can be used in both rounds: once the first game has its drawing it is
  // under way, and the same request then starts a new one.
  for (int width : {320, 640}) {
    const auto session = server.createSession(alice, bob, "1");
    const auto drawn =
        server.draw(alice, bob, session, server.firstQuestion(alice, "1"), makeJpeg(width, width));
    ASSERT_EQ(drawn.status, 200);
    const std::string link = drawn.body["items"]["link"];
    const std::string folder = link.substr(0, link.rfind('/'));
    const auto size =
        server::jpegSize(server.raw("GET", "/api/v1/" + folder + "/social/drawing.jpg", {}).raw);
    ASSERT_TRUE(size);
    // Both widths must end at 640: the 320 picture is doubled, and the 640 one is already there.
    EXPECT_EQ(size->width, 640) << width;
    // The same file, or no bytes of its own in the pictures table.
    bool same = false;
    if (GetParam() == server::Engine::Sqlite) {
      // equivalent() compares the identity of the files and not their contents, so a byte-for-byte
      // copy would not count as the same.
      same =
          fs::equivalent(server.dataDir() / link, server.dataDir() / folder / "social/drawing.jpg");
    } else {
      same =
          Tables(server).integer(
              "SELECT count(*) FROM pictures WHERE folder = ?1 AND social IS NULL", {folder}) == 1;
    }
    // Sharing is expected only at 640. At 320 the social copy is larger than the picture and needs
    // bytes of its own.
    EXPECT_EQ(same, width == 640) << width;
  }
}

TEST(RulesOnDisk, WhatInterruptedUploadsLeftIsRemovedAtStart) {
  LiveServer server;
  auto alice = server.signIn("alice");
  auto bob = server.signIn("bob");
  const auto session = server.createSession(alice, bob, "1");
  auto drawn = server.draw(alice, bob, session, server.firstQuestion(alice, "1"), makeJpeg(64, 64));
  const fs::path kept = server.dataDir() / drawn.body["items"]["link"].get<std::string>();
  // The name has the length and the characters of a real picture folder, but no record in the
  // tables refers to it. That is what marks it as left over.
  const fs::path orphan = server.dataDir() / "uploads/c" / std::string(32, 'a');
  fs::create_directories(orphan / "thumbs");
  std::ofstream(orphan / "thumbs/drawing.jpg") << "x";
  // The second kind of leftover, an unfinished file, is put beside a finished picture, so that the
  // cleanup has to remove the one without taking the folder or the other.
  std::ofstream(kept.parent_path() / "drawing.jpg.part") << "x";
  // The cleanup runs at start, so nothing planted above is expected to go before this.
  server.restart();
  EXPECT_FALSE(fs::exists(orphan));
  EXPECT_FALSE(fs::exists(kept.parent_path() / "drawing.jpg.part"));
  EXPECT_TRUE(fs::exists(kept));
  EXPECT_EQ(server.get(drawn.body["items"]["link"]).status, 200);
}

TEST_P(Rules, AWriteMovesTheListsOfThePlayersItTouchedOnly) {
  LiveServer server(GetParam());
  QUILLORA_REQUIRE_RUNNING(server);
  auto alice = server.signIn("alice");
  auto bob = server.signIn("bob");
  auto carol = server.signIn("carol");
  auto dave = server.signIn("dave");
  const auto ab = server.createSession(alice, bob, "1");
  server.createSession(carol, dave, "1");
  Tables tables(server);
  // Reads each player's list counter in the order alice, bob, carol, dave, which the `moved`
  // columns below rely on. A player without a value gives -1.
  auto listgens = [&] {
    std::vector<int64_t> out;
    for (const auto* p : {&alice, &bob, &carol, &dave}) {
      out.push_back(tables.integer("SELECT listgen FROM players WHERE id = ?1", {std::stoll(p->id)})
                        .value_or(-1));
    }
    return out;
  };
  struct Case {
    const char* what;
    std::function<void()> write;
    std::vector<bool> moved;  // alice, bob, carol, dave
  };
  // The cases run in this order on one server, and each is compared only with the counters read
  // just before it. Bob's new name moves Alice too, because her list shows her opponent's name;
  // Dave sends the name he already has, so nothing changes.
  const std::vector<Case> cases = {
      {"a drawing",
       [&] { server.draw(alice, bob, ab, server.firstQuestion(alice, "1"), makeJpeg(64, 64)); },
       {true, true, false, false}},
      {"coins",
       [&] { server.post("inventories/" + carol.id + "/5/0", "", &carol); },
       {false, false, false, false}},
      {"an opponent's new name",
       [&] {
         server.post("players/findbyfb/" + bob.fbid,
                     form({{"name", "Robert"}, {"fbtoken", bob.token}}));
       },
       {true, true, false, false}},
      {"a name that stays",
       [&] {
         server.post("players/findbyfb/" + dave.fbid,
                     form({{"name", "dave"}, {"fbtoken", dave.token}}));
       },
       {false, false, false, false}},
  };
  for (const auto& c : cases) {
    const auto before = listgens();
    c.write();
    const auto after = listgens();
    for (size_t i = 0; i < before.size(); ++i) {
      // Only whether the counter changed is compared, not by how much, so a write that moves it
      // twice still passes.
      EXPECT_EQ(after[i] != before[i], c.moved[i]) << c.what << ", player " << i;
    }
  }
  // And a kept list shows the change at once.
  const auto list = server.get("gamesessions/fetch/" + alice.id, &alice);
  ASSERT_EQ(list.body["items"].size(), 1u);
  // Bob is player2 of the only game in Alice's list, and the name comes from the third case, so a
  // list kept from before that write would still show the old one.
  EXPECT_EQ(list.body["items"][0]["player2"]["name"], "Robert");
}

// Runs each Rules test once per engine. The RulesOnDisk tests are plain ones and are not repeated
// by this.
INSTANTIATE_TEST_SUITE_P(Engines, Rules, bothEngines(), engineName);

}  // namespace
}  // namespace quillora::test
