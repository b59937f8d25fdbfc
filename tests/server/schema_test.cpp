// The tables are made on first start and brought up to date on later ones, one recorded step at
// a time: a data dir of the earlier release (which had no version table) is taken as it is, and
// instances starting together on one PostgreSQL take turns.
#include <gtest/gtest.h>
#include <unistd.h>

#include <thread>

#include "content.h"
#include "live_server.h"
#include "picture_store.h"
#include "schema.h"

namespace quillora::test {
namespace {

std::vector<int64_t> versions(server::Database& tables) {
  auto db = tables.lease();
  auto rows = db->query("SELECT version FROM schema_version ORDER BY version");
  std::vector<int64_t> out;
  while (rows.step()) out.push_back(rows.integer(0));
  return out;
}

std::vector<int64_t> allSteps(server::Engine engine) {
  const auto steps = engine == server::Engine::Sqlite ? server::sqliteMigrations("")
                                                      : server::postgresMigrations();
  std::vector<int64_t> out;
  for (const auto& step : steps) out.push_back(step.version);
  return out;
}

class Schema : public testing::TestWithParam<server::Engine> {};

TEST_P(Schema, EveryStepIsAppliedOnceAndTheDataStays) {
  LiveServer server(GetParam());
  QUILLORA_REQUIRE_RUNNING(server);
  const auto alice = server.signIn("alice");
  server.restart();
  server.restart();
  EXPECT_EQ(versions(server.tables()), allSteps(GetParam()));
  EXPECT_EQ(server.signIn("alice").id, alice.id);
  EXPECT_EQ(server.get("inventories/player/" + alice.id, &alice).status, 200);
}

// A database made before the record of how each turn ended: brought up to date, its game goes
// on, and a repeat of the next turn's end is known for one.
TEST_P(Schema, ADatabaseFromBeforeTurnEndsWereKeptIsBroughtUpToDate) {
  LiveServer server(GetParam());
  QUILLORA_REQUIRE_RUNNING(server);
  const auto alice = server.signIn("alice");
  const auto bob = server.signIn("bob");
  const auto session = server.createSession(alice, bob, "1");
  const auto question = server.firstQuestion(alice, "1");
  ASSERT_EQ(server.draw(alice, bob, session, question, makeJpeg(64, 64)).status, 200);
  // The step before turn ends were kept; the later steps run again over what they find.
  const int64_t before = GetParam() == server::Engine::Sqlite ? 2 : 1;
  {
    auto db = server.tables().lease();
    db->script("DROP TABLE turn_ends; ALTER TABLE usercontents DROP COLUMN upload_hash;");
    db->exec("DELETE FROM schema_version WHERE version > ?1", {before});
  }
  server.restart();
  EXPECT_EQ(versions(server.tables()), allSteps(GetParam()));
  const auto item = server.drawingToGuess(bob, session);
  const auto ended = server.endTurn(bob, session, 2, item, true);
  ASSERT_EQ(ended.status, 200) << ended.raw;
  EXPECT_EQ(server.endTurn(bob, session, 2, item, true).body, ended.body);
  const auto drawing = makeJpeg(64, 64);
  const auto drawn = server.draw(bob, alice, session, question, drawing);
  ASSERT_EQ(drawn.status, 200) << drawn.raw;
  EXPECT_EQ(server.draw(bob, alice, session, question, drawing).body, drawn.body);
}

// A database made before games ended: the games in which the player who did not make them has
// moved count as accepted, against that player's bound; the others do not.
TEST_P(Schema, ADatabaseFromBeforeGamesEndedCountsTheGamesPlayedInAsAccepted) {
  LiveServer server(GetParam());
  QUILLORA_REQUIRE_RUNNING(server);
  const auto alice = server.signIn("alice");
  const auto bob = server.signIn("bob");
  const auto waiting = server.createSession(alice, bob, "1");
  const auto played = server.createSession(alice, bob, "2");
  ASSERT_EQ(
      server.draw(alice, bob, played, server.firstQuestion(alice, "2"), makeJpeg(64, 64)).status,
      200);
  ASSERT_EQ(server.endTurn(bob, played, 2, server.drawingToGuess(bob, played), false).status, 200);
  {
    auto db = server.tables().lease();
    db->script("DROP TABLE flow_counts; ALTER TABLE gamesessions DROP COLUMN accepted;");
    // The step that brought `accepted`, and every later one, as on a release before it.
    const int64_t gamesEnd = GetParam() == server::Engine::Sqlite ? 4 : 3;
    db->exec("DELETE FROM schema_version WHERE version >= ?1", {gamesEnd});
  }
  server.restart();
  EXPECT_EQ(versions(server.tables()), allSteps(GetParam()));
  auto db = server.tables().lease();
  for (const auto& [session, accepted] : {std::pair{waiting, 0}, {played, 1}}) {
    EXPECT_EQ(db->integer("SELECT accepted FROM gamesessions WHERE id = ?1", {std::stoll(session)}),
              accepted)
        << session;
  }
}

TEST_P(Schema, TablesOfANewerReleaseAreRefusedAtStart) {
  LiveServer server(GetParam());
  QUILLORA_REQUIRE_RUNNING(server);
  const auto newer = allSteps(GetParam()).back() + 1;
  server.tables().lease()->exec("INSERT INTO schema_version (version, applied) VALUES (?1, 0)",
                                {newer});
  try {
    server.restart();
    ADD_FAILURE() << "started on the tables of a newer release";
  } catch (const std::exception& e) {
    EXPECT_NE(std::string(e.what()).find("at version " + std::to_string(newer) + ", newer"),
              std::string::npos)
        << e.what();
  }
}

INSTANTIATE_TEST_SUITE_P(Engines, Schema, bothEngines(), engineName);

TEST(SchemaOnDisk, ADataDirOfTheEarlierReleaseIsBroughtUpToDate) {
  LiveServer server;
  const auto alice = server.signIn("alice");
  const auto bob = server.signIn("bob");
  const auto session = server.createSession(alice, bob, "1");
  {
    // As the earlier release left it: no version table, a player's sessions found through an
    // index of the player alone, the stand-ins' tables named without their prefix.
    auto db = server.tables().lease();
    db->script(
        "DROP TABLE schema_version; DROP INDEX gamesessions_list1; DROP INDEX gamesessions_list2;"
        "CREATE INDEX gamesessions_p1 ON gamesessions(player1_id);"
        "CREATE INDEX gamesessions_p2 ON gamesessions(player2_id);"
        "DROP TABLE turn_ends; ALTER TABLE usercontents DROP COLUMN upload_hash;");
    server::Database graph((server.dataDir() / "graph.db").string());
    for (const char* table : {"users", "friends", "feed", "apprequests"}) {
      graph.lease()->script(std::string("ALTER TABLE graph_") + table + " RENAME TO " + table);
    }
    server::Database push((server.dataDir() / "push.db").string());
    for (const char* table : {"devices", "tags", "notifications", "opened"}) {
      push.lease()->script(std::string("ALTER TABLE push_") + table + " RENAME TO " + table);
    }
  }
  server.restart();
  EXPECT_EQ(versions(server.tables()), allSteps(server::Engine::Sqlite));
  auto db = server.tables().lease();
  EXPECT_EQ(db->integer("SELECT count(*) FROM sqlite_master WHERE type = 'index' AND name IN "
                        "('gamesessions_p1', 'gamesessions_p2')"),
            0);
  // The same test users with the same tokens.
  EXPECT_EQ(server.signIn("alice").blobid, alice.blobid);
  EXPECT_EQ(server.status(bob, session), "1");
}

TEST(SchemaOnPostgres, InstancesStartingTogetherTakeTurns) {
  const auto& test = testDatabase();
  if (!test.url) GTEST_SKIP() << test.whyNot;
  const std::string schema = "quillora_test_" + std::to_string(getpid()) + "_together";
  server::Database admin(*test.url, 1);
  admin.lease()->script("DROP SCHEMA IF EXISTS " + schema + " CASCADE; CREATE SCHEMA " + schema);
  const auto url = server::withSearchPath(*test.url, schema);
  // What each instance does first when it starts: the tables, the topics, the placeholder.
  std::vector<std::string> errors(3);
  std::vector<std::thread> starts;
  for (auto& error : errors) {
    starts.emplace_back([&] {
      try {
        server::Database tables(url, 1);
        auto db = tables.lease();
        server::createSchema(*db, testing::TempDir());
        server::loadContent(*db, QUILLORA_SOURCE_DIR "/server/content/categories.json");
        server::tablePictures()->prepare(*db);
      } catch (const std::exception& e) {
        error = e.what();
      }
    });
  }
  for (auto& t : starts) t.join();
  for (const auto& error : errors) EXPECT_EQ(error, "");
  {
    server::Database tables(url, 1);
    EXPECT_EQ(versions(tables), allSteps(server::Engine::Postgres));
    // One key for blobids, whichever instance made it.
    EXPECT_EQ(tables.lease()->integer("SELECT count(*) FROM server_keys"), 1);
    EXPECT_EQ(tables.lease()->integer("SELECT count(*) FROM pictures"), 1);
  }
  admin.lease()->script("DROP SCHEMA " + schema + " CASCADE");
}

}  // namespace
}  // namespace quillora::test
