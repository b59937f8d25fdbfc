// usercontents/...: picture uploads (which also move a session from drawing to guessing), the
// drawing to guess and the record of how it was drawn, the gallery, reports; and the pictures
// themselves at their links.
#include <optional>

#include "api.h"
#include "flow_limits.h"
#include "notify.h"
#include "picture_store.h"
#include "quillora/stroke_record.h"
#include "quillora/wire.h"
#include "records.h"
#include "util.h"

namespace quillora::server {

namespace {
int64_t multipartId(const http::Request& req, const std::string& name) {
  return idOrThrow(partText(req, name));
}

// Reads columns by position, so it must change together with QUILLORA_CONTENT_COLUMNS. Ids go out
// as text, while guessed stays a number.
nlohmann::json contentRecord(const Statement& row) {
  return {{"id", std::to_string(row.integer(0))},
          {"link", row.text(1)},
          {"byplayer_id", std::to_string(row.integer(2))},
          {"ofplayer_id", std::to_string(row.integer(3))},
          {"gamesession_id", std::to_string(row.integer(4))},
          {"guessed", row.integer(5)},
          {"question", {{"id", std::to_string(row.integer(6))}, {"value", row.text(7)}}}};
}

// A macro, so that the compiler can join it to the WHERE literal that follows it. The inner join
// drops content whose question_id matches no question.
#define QUILLORA_CONTENT_COLUMNS                                                           \
  "SELECT u.id, u.link, u.byplayer_id, u.ofplayer_id, u.gamesession_id, u.guessed, q.id, " \
  "q.value FROM usercontents u JOIN questions q ON q.id = u.question_id "

// The link of the caller's drawing that ended their latest drawing turn of the session, when
// `hash` is that of the bytes it was made from and it names the same question: the upload sent
// again, its reply lost on the way.
std::optional<std::string> repeatedDrawing(Connection& db, int64_t session, int64_t caller,
                                           int64_t question, const std::string& hash) {
  auto newest = db.query(
      "SELECT link, question_id, upload_hash, removed FROM usercontents WHERE gamesession_id = ?1 "
      "AND byplayer_id = ?2 AND status = ?3 ORDER BY id DESC LIMIT 1",
      {session, caller, int64_t{wire::kDrawingContent}});
  if (!newest.step() || newest.integer(1) != question || newest.text(2) != hash ||
      newest.integer(3) != 0)
    return std::nullopt;
  return newest.text(0);
}

// The record of how a drawing was drawn, when the upload has one (a game of an earlier release
// sends none). One the game could not have made refuses the whole upload, saying what is wrong.
std::optional<std::string> strokeRecord(const http::Request& req) {
  const auto* part = req.part("strokes");
  if (!part) return std::nullopt;
  if (part->content.size() > wire::kRecordMaxBytes) {
    throw ApiError(
        413, "strokes: the record is over " + std::to_string(wire::kRecordMaxBytes) + " bytes");
  }
  const auto decoded = wire::decodeStrokeRecord(part->content);
  if (!decoded.fault.empty()) throw ApiError(400, "strokes: " + decoded.fault);
  return part->content;
}

// Thrown inside the picture's transaction when the upload turns out to be a repeat after all
// (sent twice at once): the new copy is dropped and the first one's link is the answer.
struct AlreadyDrawn {
  std::string link;
};

void upload(Context& ctx, const http::Request& req, http::Response& res, Connection& db) {
  const auto proof = provePlayer(ctx, db, req);
  const int64_t caller = proof.player;
  const auto* file = req.part("file");
  if (!file) throw ApiError(400, "no file");
  if (multipartId(req, "byplayer_id") != caller) throw ApiError(403, "not your upload");
  // Only the exact text of one of the three statuses counts.
  const auto text = partText(req, "status");
  std::optional<int64_t> status;
  for (int64_t known : {wire::kDrawingContent, wire::kCameraPicture, wire::kProfilePicture})
    if (text == std::to_string(known)) status = known;
  if (!status) throw ApiError(400, "bad status");
  const bool drawing = *status == wire::kDrawingContent;
  if (*status != wire::kProfilePicture) requireTerms(proof);

  // A drawing must belong to the caller's drawing turn, before any file is written.
  std::optional<SessionRow> session;
  int64_t question = 0;
  std::string hash;
  if (drawing) {
    session = loadSession(db, multipartId(req, "gamesession_id"));
    if (!session) throw ApiError(404, "no such game session");
    const int seat = seatOf(*session, caller);
    if (seat == 0) throw ApiError(403, "not your game");
    question = multipartId(req, "question_id");
    hash = sha256Hex(file->content);
    if (session->status != seat) {
      // The same answer again, with nothing stored and nobody told twice.
      if (auto link = repeatedDrawing(db, session->id, caller, question, hash))
        return reply(res, {{"items", {{"link", *link}}}});
      throw ApiError(409, "not your drawing turn");
    }
    if (!db.integer("SELECT id FROM questions WHERE id = ?1 AND category_id = ?2",
                    {question, session->category})) {
      throw ApiError(400, "question not of this topic");
    }
  }
  const auto strokes = drawing ? strokeRecord(req) : std::nullopt;

  const auto limit = ctx.settings.uploadLimitBytes();
  if (file->content.size() > limit) {
    throw ApiError(413, "picture over the limit of " + std::to_string(limit) + " bytes");
  }
  // Each picture costs a decode, three encodes and their storage: a player sends only so many
  // an hour, counted with the rows that keep one.
  const FlowLimit uploads{"uploads", ctx.settings.uploadsPerHour(), 3600};
  const auto who = std::to_string(caller);
  if (const auto wait = flowWait(db, uploads, who, nowSeconds()); wait > 0) {
    throw ApiError(429, "too many pictures this hour", wait);
  }
  PictureVersions versions;
  try {
    versions = makeVersions(file->content, drawing);
  } catch (const PictureRefused& e) {
    throw ApiError(415, e.what());
  }

  int64_t other = 0;
  // The rows naming the picture, in one transaction with it.
  std::string link;
  try {
    link = ctx.pictures->keep(db, versions, drawing, [&](const std::string& kept) {
      countFlow(db, uploads, who, nowSeconds());
      if (!drawing) {
        db.exec("INSERT INTO usercontents(byplayer_id, status, link, created) VALUES (?1,?2,?3,?4)",
                {caller, *status, kept, nowSeconds()});
        // The new portrait is what opponents draw on from now on.
        db.exec("UPDATE players SET image = ?2 WHERE id = ?1", {caller, kept});
        return;
      }
      // Checked again inside the transaction: two uploads for one turn move it only once.
      const auto now = loadSession(db, session->id);
      const int seat = now ? seatOf(*now, caller) : 0;
      if (!now || now->status != seat) {
        if (auto first = repeatedDrawing(db, session->id, caller, question, hash))
          throw AlreadyDrawn{*first};
        throw ApiError(409, "not your drawing turn");
      }
      other = seat == 1 ? now->player2 : now->player1;
      const auto content = db.integer(
          "INSERT INTO usercontents(byplayer_id, ofplayer_id, gamesession_id, question_id, status, "
          "link, created, upload_hash) VALUES (?1,?2,?3,?4,?5,?6,?7,?8) RETURNING id",
          {caller, other, now->id, question, *status, kept, nowSeconds(), hash});
      if (strokes) {
        db.exec("INSERT INTO content_strokes(content_id, record) VALUES (?1, ?2)",
                {*content, Blob{*strokes}});
      }
      db.exec(
          "UPDATE gamesessions SET status = ?2, drawing_id = ?3, updated = ?4, accepted = CASE "
          "WHEN challenger = ?5 THEN accepted ELSE 1 END WHERE id = ?1",
          {now->id, int64_t{seat == 1 ? 3 : 4}, *content, nowSeconds(), caller});
    });
  } catch (const AlreadyDrawn& first) {
    return reply(res, {{"items", {{"link", first.link}}}});
  }
  if (drawing) notifyPlayer(ctx, db, other, caller, session->id, "drawn");
  reply(res, {{"items", {{"link", link}}}});
}

void toGuess(Context& ctx, const http::Request& req, http::Response& res, Connection& db) {
  auto caller = authenticatePlayer(ctx, db, req);
  requireSelf(caller, req.matches[1].str());
  auto session = loadSession(db, idOrThrow(req.matches[2].str()));
  if (!session) throw ApiError(404, "no such game session");
  const int seat = seatOf(*session, caller);
  if (seat == 0) throw ApiError(403, "not your game");
  // Seat 2 guesses at status 3 and seat 1 at status 4. In any other state there is nothing to
  // guess yet, which is answered with an empty list and not thrown as an ApiError.
  if (session->status != (seat == 2 ? 3 : 4) || !session->drawing) {
    reply(res, {{"error", true}, {"items", nlohmann::json::array()}});
    return;
  }
  auto row =
      db.query(QUILLORA_CONTENT_COLUMNS "WHERE u.id = ?1 AND u.removed = 0", {*session->drawing});
  // A drawing marked removed gives the same empty reply as a turn that has not come.
  if (!row.step()) {
    reply(res, {{"error", true}, {"items", nlohmann::json::array()}});
    return;
  }
  auto item = contentRecord(row);
  // The question is sent twice, within the item and as the separate answer list.
  auto answer = item["question"];
  reply(res,
        {{"items", nlohmann::json::array({item})}, {"answer", nlohmann::json::array({answer})}});
}

// The record of how a drawing was drawn, for the two players of its session only: the drawer and
// the player drawn.
void strokes(Context& ctx, const http::Request& req, http::Response& res, Connection& db) {
  const auto caller = authenticatePlayer(ctx, db, req);
  const auto content = idOrThrow(req.matches[1].str());
  auto row = db.query(
      "SELECT byplayer_id, ofplayer_id, removed FROM usercontents WHERE id = ?1 AND status = ?2",
      {content, int64_t{wire::kDrawingContent}});
  if (!row.step() || row.integer(2) != 0) throw ApiError(404, "no such drawing");
  if (row.integer(0) != caller && row.integer(1) != caller) {
    throw ApiError(403, "not a drawing of your game");
  }
  auto record = db.query("SELECT record FROM content_strokes WHERE content_id = ?1", {content});
  if (!record.step()) throw ApiError(404, "no strokes kept for this drawing");
  res.setHeader("Cache-Control", "private, max-age=3600");
  res.setContent(record.text(0), "application/octet-stream");
}

void gallery(Context& ctx, const http::Request& req, http::Response& res, Connection& db) {
  auto caller = authenticatePlayer(ctx, db, req);
  requireSelf(caller, req.matches[1].str());
  // Players see their own drawings at once, but drawings made of them only after these were
  // guessed, since each record carries the word. The status filter keeps portraits out, and
  // descending ids put the newest first.
  auto rows = db.query(QUILLORA_CONTENT_COLUMNS
                       "WHERE u.status = ?2 AND u.removed = 0 AND (u.byplayer_id = ?1 OR "
                       "(u.ofplayer_id = ?1 AND u.guessed = 1)) ORDER BY u.id DESC",
                       {caller, int64_t{wire::kDrawingContent}});
  auto items = nlohmann::json::array();
  while (rows.step()) items.push_back(contentRecord(rows));
  reply(res, {{"items", items}});
}

void report(Context& ctx, const http::Request& req, http::Response& res, Connection& db) {
  auto caller = authenticatePlayer(ctx, db, req);
  auto content = idOrThrow(req.matches[1].str());
  // Players report what they were shown: pictures they made or that were made of them.
  if (!db.integer("SELECT id FROM usercontents WHERE id = ?1 AND (byplayer_id = ?2 OR "
                  "ofplayer_id = ?2)",
                  {content, caller})) {
    // An id that does not exist ends here as well, so the reply does not reveal which ids are in
    // use.
    throw ApiError(403, "not a picture you were shown");
  }
  // Once per player and picture: a second report of it adds nothing.
  db.exec(
      "INSERT INTO reports(content_id, player_id, created) VALUES (?1,?2,?3) ON CONFLICT DO "
      "NOTHING",
      {content, caller, nowSeconds()});
  reply(res, {});
}

void noPicture(http::Response& res) {
  res.status = 404;
  reply(res, {{"error", true}, {"message", "no such picture"}});
}

// Mounted without guarded(), so it makes its own Basic check and leases its own connection. Links
// containing "/social/" are served without authorization.
void servePicture(Context& ctx, const http::Request& req, http::Response& res) {
  // Cuts the API root off the path, so "/api/v1/uploads/x" becomes "uploads/x", the form read() is
  // given. The route's pattern guarantees that the root is there.
  const std::string link = req.path.substr(kApiRoot.size());
  const bool social = link.find("/social/") != std::string::npos;
  if (!social && !basicAuthorized(req, ctx.settings)) {
    res.status = 401;
    res.setHeader("WWW-Authenticate", "Basic realm=\"quillora\"");
    reply(res, {{"error", true}, {"message", "unauthorized"}});
    return;
  }
  // Only a picture at an address of the exact form the server makes: anything else is a 404,
  // never an empty picture that a client would keep.
  auto db = ctx.db->lease();
  auto bytes = ctx.pictures->read(*db, link);
  if (!bytes) return noPicture(res);
  // Social pictures may be kept by shared caches for a day. The others need authorization, so
  // "private" limits them to the client's own cache, for an hour.
  res.setHeader("Cache-Control", social ? "public, max-age=86400" : "private, max-age=3600");
  res.setContent(std::move(*bytes), "image/jpeg");
}
}  // namespace

void mountContents(http::Router& server, Context& ctx) {
  const std::string base = kApiRoot + "usercontents";
  // The picture and the form around it: its fields, and a drawing's strokes (up to 256 KB).
  server.post(base + "/?", guarded(ctx, upload),
              {.bytes = ctx.settings.uploadLimitBytes() + 512 * 1024, .upload = true});
  server.get(base + "/gallery/([^/]+)", guarded(ctx, gallery));
  server.post(base + "/report/nuff/([^/]+)", guarded(ctx, report));
  server.get(base + "/([^/]+)/strokes", guarded(ctx, strokes));
  server.get(base + "/([^/]+)/([^/]+)", guarded(ctx, toGuess));
  server.get(kApiRoot + "uploads/.*", [&ctx](const http::Request& req, http::Response& res) {
    try {
      servePicture(ctx, req, res);
    } catch (const Unavailable& e) {
      unavailable(res, e);
    }
  });
}

}  // namespace quillora::server
