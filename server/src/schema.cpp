#include "schema.h"

#include <vector>

#include "util.h"

namespace quillora::server {

namespace {
bool hasColumn(Connection& db, const char* table, const std::string& column) {
  auto rows = db.query("SELECT name FROM pragma_table_info(?1)", {std::string(table)});
  while (rows.step()) {
    if (rows.text(0) == column) return true;
  }
  return false;
}

// Data dirs made before proofs expired, lists were kept per player and blobids were hashed.
void upgrade(Connection& db, const std::string& blobKey) {
  Transaction tx(db);
  if (!hasColumn(db, "players", "listgen")) {
    db.exec("ALTER TABLE players ADD COLUMN listgen INTEGER NOT NULL DEFAULT 0");
  }
  if (!hasColumn(db, "player_tokens", "checked")) {
    db.exec("ALTER TABLE player_tokens ADD COLUMN checked INTEGER NOT NULL DEFAULT 0");
  }
  if (db.integer("PRAGMA user_version").value_or(0) < 1) {
    // Blobids were kept as they were given out; now only their hashes are.
    std::vector<std::pair<int64_t, std::string>> players;
    {
      auto rows = db.query("SELECT id, fbid FROM players");
      while (rows.step()) players.emplace_back(rows.integer(0), rows.text(1));
    }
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
  tx.commit();
}
}  // namespace

void createSchema(Connection& db, const std::string& blobKey) {
  db.script(R"sql(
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
)sql");
  upgrade(db, blobKey);
  db.script(R"sql(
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
)sql");
}

}  // namespace quillora::server
