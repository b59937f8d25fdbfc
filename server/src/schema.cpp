#include "schema.h"

#include "util.h"

namespace quillora::server {

namespace {
// Applies the steps newer than the recorded version, in one transaction. On PostgreSQL an
// advisory lock (per schema, so that test runs sharing a database do not wait on each other)
// makes instances that start together take turns; the one that comes second finds the steps
// done.
void migrate(Connection& db, const std::vector<Migration>& steps) {
  transaction(
      db,
      [&] {
        if (db.engine() == Engine::Postgres) {
          db.exec("SELECT pg_advisory_xact_lock(hashtext(current_schema()))");
        }
        db.script(
            "CREATE TABLE IF NOT EXISTS schema_version (version BIGINT PRIMARY KEY, applied "
            "BIGINT NOT NULL)");
        const int64_t current =
            db.integer("SELECT coalesce(max(version), 0) FROM schema_version").value_or(0);
        // A newer release made these tables: this one would misread what it does not know of.
        const int64_t known = steps.empty() ? 0 : steps.back().version;
        if (current > known) {
          throw std::runtime_error("the database's schema is at version " +
                                   std::to_string(current) + ", newer than this program's (" +
                                   std::to_string(known) + "): run the newer quillora-server");
        }
        for (const auto& step : steps) {
          if (step.version <= current) continue;
          step.apply(db);
          db.exec("INSERT INTO schema_version(version, applied) VALUES (?1, ?2)",
                  {int64_t{step.version}, nowSeconds()});
        }
      },
      Isolation::ReadCommitted);
}

// The key shared by every instance on one PostgreSQL: the first to start makes it.
std::string sharedBlobKey(Connection& db) {
  // Each start offers a fresh random key, dropped if one is stored already. This depends on `name`
  // being unique in server_keys.
  db.exec("INSERT INTO server_keys(name, value) VALUES ('blobid', ?1) ON CONFLICT DO NOTHING",
          {randomHex(32)});
  // Read back rather than returning the value just offered, since the one kept may be an earlier
  // one or another instance's.
  auto row = db.query("SELECT value FROM server_keys WHERE name = 'blobid'");
  if (!row.step()) throw std::runtime_error("no blobid key in the database");
  return row.text(0);
}

bool hasColumn(Connection& db, const char* table, const std::string& column) {
  auto rows = db.query("SELECT name FROM pragma_table_info(?1)", {std::string(table)});
  while (rows.step()) {
    if (rows.text(0) == column) return true;
  }
  return false;
}

// Data dirs made before proofs expired, lists were kept per player and blobids were hashed.
void upgradeEarlierRelease(Connection& db, const std::string& blobKey) {
  // SQLite's ADD COLUMN has no IF NOT EXISTS, so the column is looked for first; tables just made
  // from kSqliteTables have it already. NOT NULL needs the default, which the existing rows take.
  if (!hasColumn(db, "players", "listgen")) {
    db.exec("ALTER TABLE players ADD COLUMN listgen INTEGER NOT NULL DEFAULT 0");
  }
  if (!hasColumn(db, "player_tokens", "checked")) {
    db.exec("ALTER TABLE player_tokens ADD COLUMN checked INTEGER NOT NULL DEFAULT 0");
  }
  // user_version is a number SQLite keeps in the database file, 0 until set. A new data dir
  // therefore passes here too, finds no rows to change and ends at 1.
  if (db.integer("PRAGMA user_version").value_or(0) < 1) {
    // Blobids were kept as they were given out; now only their hashes are.
    std::vector<std::pair<int64_t, std::string>> players;
    {
      // The inner block ends the query before the updates start, so no row is rewritten under an
      // open read of the same table.
      auto rows = db.query("SELECT id, fbid FROM players");
      while (rows.step()) players.emplace_back(rows.integer(0), rows.text(1));
    }
    // The hash is worked out from the key and the fbid, not from the stored blobid, so doing it
    // twice gives the same value.
    for (const auto& [id, fbid] : players) {
      db.exec("UPDATE players SET blobid = ?2 WHERE id = ?1",
              {id, sha256Hex(blobidFor(blobKey, fbid))});
    }
    // One report per player and picture.
    db.exec(
        "DELETE FROM reports WHERE id NOT IN (SELECT min(id) FROM reports GROUP BY content_id, "
        "player_id)");
    db.exec("PRAGMA user_version = 1");
  }
}

// IF NOT EXISTS passes over a table that is there even when its columns differ, so a column added
// only here never reaches an older data dir; it needs an ALTER as well.
constexpr const char* kSqliteTables = R"sql(
CREATE TABLE IF NOT EXISTS players (
  id INTEGER PRIMARY KEY,
  fbid TEXT NOT NULL UNIQUE,
  name TEXT NOT NULL DEFAULT '',
  email TEXT NOT NULL DEFAULT '',
  image TEXT NOT NULL DEFAULT '',
  installid TEXT NOT NULL DEFAULT '',
  blobid TEXT NOT NULL UNIQUE,
  devicetoken TEXT NOT NULL DEFAULT '',
  platform INTEGER NOT NULL DEFAULT 1,
  locale INTEGER NOT NULL DEFAULT 1,
  termsagreed INTEGER NOT NULL DEFAULT 0,
  opentorandom INTEGER NOT NULL DEFAULT 1,
  created INTEGER NOT NULL,
  listgen INTEGER NOT NULL DEFAULT 0
);
CREATE TABLE IF NOT EXISTS player_tokens (
  player_id INTEGER NOT NULL REFERENCES players(id),
  token_hash TEXT NOT NULL,
  created INTEGER NOT NULL,
  checked INTEGER NOT NULL DEFAULT 0,
  PRIMARY KEY (player_id, token_hash)
);
CREATE TABLE IF NOT EXISTS categories (
  id INTEGER PRIMARY KEY,
  name TEXT NOT NULL,
  sold INTEGER NOT NULL DEFAULT 0,
  sort INTEGER NOT NULL
);
CREATE TABLE IF NOT EXISTS questions (
  id INTEGER PRIMARY KEY,
  category_id INTEGER NOT NULL REFERENCES categories(id),
  value TEXT NOT NULL,
  sort INTEGER NOT NULL,
  UNIQUE (category_id, value)
);
CREATE TABLE IF NOT EXISTS gamesessions (
  id INTEGER PRIMARY KEY,
  player1_id INTEGER NOT NULL REFERENCES players(id),
  player2_id INTEGER NOT NULL REFERENCES players(id),
  category_id INTEGER NOT NULL REFERENCES categories(id),
  status INTEGER NOT NULL,
  started INTEGER NOT NULL,
  challenger INTEGER NOT NULL,
  drawing_id INTEGER,
  created INTEGER NOT NULL,
  updated INTEGER NOT NULL
);
CREATE INDEX IF NOT EXISTS gamesessions_p1 ON gamesessions(player1_id);
CREATE INDEX IF NOT EXISTS gamesessions_p2 ON gamesessions(player2_id);
CREATE INDEX IF NOT EXISTS gamesessions_challenger ON gamesessions(challenger, created);
CREATE TABLE IF NOT EXISTS usercontents (
  id INTEGER PRIMARY KEY,
  byplayer_id INTEGER NOT NULL REFERENCES players(id),
  ofplayer_id INTEGER,
  gamesession_id INTEGER,
  question_id INTEGER,
  status INTEGER NOT NULL,
  link TEXT NOT NULL UNIQUE,
  guessed INTEGER NOT NULL DEFAULT 0,
  removed INTEGER NOT NULL DEFAULT 0,
  created INTEGER NOT NULL
);
CREATE INDEX IF NOT EXISTS usercontents_by ON usercontents(byplayer_id);
CREATE INDEX IF NOT EXISTS usercontents_of ON usercontents(ofplayer_id);
CREATE TABLE IF NOT EXISTS inventories (
  player_id INTEGER NOT NULL REFERENCES players(id),
  item_id INTEGER NOT NULL,
  value INTEGER NOT NULL,
  PRIMARY KEY (player_id, item_id)
);
CREATE TABLE IF NOT EXISTS purchases (
  id INTEGER PRIMARY KEY,
  player_id INTEGER NOT NULL REFERENCES players(id),
  item_id INTEGER NOT NULL,
  cost INTEGER NOT NULL,
  created INTEGER NOT NULL
);
CREATE INDEX IF NOT EXISTS purchases_player ON purchases(player_id);
-- One half of a purchase pair waiting for the other: 'credit' is coins paid before the item
-- arrived, 'prepaid' an item already charged whose coin request has not arrived yet.
CREATE TABLE IF NOT EXISTS pending_payments (
  id INTEGER PRIMARY KEY,
  player_id INTEGER NOT NULL REFERENCES players(id),
  kind TEXT NOT NULL,
  amount INTEGER NOT NULL,
  created INTEGER NOT NULL
);
CREATE TABLE IF NOT EXISTS reports (
  id INTEGER PRIMARY KEY,
  content_id INTEGER NOT NULL REFERENCES usercontents(id),
  player_id INTEGER NOT NULL REFERENCES players(id),
  created INTEGER NOT NULL,
  resolved INTEGER NOT NULL DEFAULT 0
);
)sql";

constexpr const char* kSqliteTriggers = R"sql(
CREATE UNIQUE INDEX IF NOT EXISTS reports_once ON reports(content_id, player_id);
-- A player's listgen moves whenever their sessions list or alerts could read differently:
-- a session of theirs changes, or a name, picture or topic name shown in one does.
CREATE TRIGGER IF NOT EXISTS listgen_session_new AFTER INSERT ON gamesessions BEGIN
  UPDATE players SET listgen = listgen + 1 WHERE id IN (NEW.player1_id, NEW.player2_id);
END;
CREATE TRIGGER IF NOT EXISTS listgen_session_changed AFTER UPDATE ON gamesessions BEGIN
  UPDATE players SET listgen = listgen + 1
  WHERE id IN (OLD.player1_id, OLD.player2_id, NEW.player1_id, NEW.player2_id);
END;
CREATE TRIGGER IF NOT EXISTS listgen_session_gone AFTER DELETE ON gamesessions BEGIN
  UPDATE players SET listgen = listgen + 1 WHERE id IN (OLD.player1_id, OLD.player2_id);
END;
CREATE TRIGGER IF NOT EXISTS listgen_player_looks AFTER UPDATE OF name, image ON players
WHEN OLD.name IS NOT NEW.name OR OLD.image IS NOT NEW.image BEGIN
  UPDATE players SET listgen = listgen + 1 WHERE id = NEW.id
    OR id IN (SELECT player2_id FROM gamesessions WHERE player1_id = NEW.id)
    OR id IN (SELECT player1_id FROM gamesessions WHERE player2_id = NEW.id);
END;
CREATE TRIGGER IF NOT EXISTS listgen_topic_name AFTER UPDATE OF name ON categories
WHEN OLD.name IS NOT NEW.name BEGIN
  UPDATE players SET listgen = listgen + 1
  WHERE id IN (SELECT player1_id FROM gamesessions WHERE category_id = NEW.id)
     OR id IN (SELECT player2_id FROM gamesessions WHERE category_id = NEW.id);
END;
)sql";
// What a turn's end is known by when its reply was lost and the app sends it again: a drawing by
// the hash of the bytes uploaded, the end of a guess by the request and the reply it was given.
void addTurnEnds(Connection& db) {
  if (!hasColumn(db, "usercontents", "upload_hash")) {
    db.exec("ALTER TABLE usercontents ADD COLUMN upload_hash TEXT");
  }
  db.script(R"sql(
CREATE TABLE IF NOT EXISTS turn_ends (
  gamesession_id INTEGER NOT NULL,
  player_id INTEGER NOT NULL,
  request TEXT NOT NULL,
  reply TEXT NOT NULL,
  created INTEGER NOT NULL,
  PRIMARY KEY (gamesession_id, player_id)
);
)sql");
}

// Games end: a game counts against a player's bound only when they made it or accepted it (made
// a move in it), and one with no move for days ends by itself, found by `updated`. Flow limits
// keep their counts here, where every instance sees them. Games of an earlier release count as
// accepted where the player who did not make them has moved in them already.
constexpr const char* kGamesEnd = R"sql(
UPDATE gamesessions SET accepted = 1 WHERE (status = 1 AND started = 0)
  OR EXISTS (SELECT 1 FROM usercontents u WHERE u.gamesession_id = gamesessions.id
             AND u.byplayer_id <> gamesessions.challenger)
  OR EXISTS (SELECT 1 FROM turn_ends t WHERE t.gamesession_id = gamesessions.id
             AND t.player_id <> gamesessions.challenger);
CREATE INDEX IF NOT EXISTS gamesessions_updated ON gamesessions(updated);
CREATE TABLE IF NOT EXISTS flow_counts (
  name TEXT NOT NULL,
  window_start INTEGER NOT NULL,
  count INTEGER NOT NULL,
  expires INTEGER NOT NULL,
  PRIMARY KEY (name, window_start)
);
CREATE INDEX IF NOT EXISTS flow_counts_expires ON flow_counts(expires);
)sql";
// How a drawing was drawn, beside it: the record the game sent with it, for the session's two
// players to watch.
void addStrokeRecords(Connection& db) {
  db.script(R"sql(
CREATE TABLE IF NOT EXISTS content_strokes (
  content_id INTEGER PRIMARY KEY,
  record BLOB NOT NULL
);
)sql");
}
}  // namespace

std::vector<Migration> sqliteMigrations(const std::string& blobKey) {
  return {
      // The tables as the first releases left them (made with IF NOT EXISTS, so a data dir of
      // an earlier release is taken as it is), brought up to date.
      {1,
       [blobKey](Connection& db) {
         db.script(kSqliteTables);
         upgradeEarlierRelease(db, blobKey);
         db.script(kSqliteTriggers);
       }},
      // A player's sessions list read from the index alone: each seat's index holds, after the
      // player and the id (the order the list is in), every column the list shows.
      {2,
       [](Connection& db) {
         db.script(R"sql(
CREATE INDEX IF NOT EXISTS gamesessions_list1
  ON gamesessions(player1_id, id, status, started, challenger, player2_id, category_id);
CREATE INDEX IF NOT EXISTS gamesessions_list2
  ON gamesessions(player2_id, id, status, started, challenger, player1_id, category_id);
DROP INDEX IF EXISTS gamesessions_p1;
DROP INDEX IF EXISTS gamesessions_p2;
)sql");
       }},
      {3, addTurnEnds},
      {4,
       [](Connection& db) {
         if (!hasColumn(db, "gamesessions", "accepted")) {
           db.exec("ALTER TABLE gamesessions ADD COLUMN accepted INTEGER NOT NULL DEFAULT 0");
         }
         db.script(kGamesEnd);
       }},
      {5, addStrokeRecords},
  };
}

std::string createSchema(Connection& db, const std::filesystem::path& dataDir) {
  if (db.engine() == Engine::Postgres) {
    migrate(db, postgresMigrations());
    return sharedBlobKey(db);
  }
  // The same key serves the hashes step 1 writes and the caller; with two different keys, the
  // stored hashes would not match blobids made later.
  const auto key = secretKey(dataDir / "blobid.key");
  migrate(db, sqliteMigrations(key));
  return key;
}

}  // namespace quillora::server
