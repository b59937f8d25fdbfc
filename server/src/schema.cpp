#include "schema.h"

namespace quillora::server {

void createSchema(Connection& db) {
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
  created INTEGER NOT NULL
);
CREATE TABLE IF NOT EXISTS player_tokens (
  player_id INTEGER NOT NULL REFERENCES players(id),
  token_hash TEXT NOT NULL,
  created INTEGER NOT NULL,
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
}

}  // namespace quillora::server
