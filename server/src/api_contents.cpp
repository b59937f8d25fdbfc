// usercontents/...: picture uploads (which also move a session from drawing to guessing), the
// drawing to guess, the gallery, reports; and the pictures themselves at their links.
#include <fstream>
#include <optional>
#include <sstream>

#include "api.h"
#include "notify.h"
#include "picture_store.h"
#include "quillora/wire.h"
#include "records.h"
#include "util.h"

namespace quillora::server {

namespace {
std::string multipartText(const httplib::Request& req, const std::string& name) {
  return req.has_file(name) ? req.get_file_value(name).content : std::string();
}

int64_t multipartId(const httplib::Request& req, const std::string& name) {
  return idOrThrow(multipartText(req, name));
}

nlohmann::json contentRecord(const Statement& row) {
  return {{"id", std::to_string(row.integer(0))},
          {"link", row.text(1)},
          {"byplayer_id", std::to_string(row.integer(2))},
          {"ofplayer_id", std::to_string(row.integer(3))},
          {"gamesession_id", std::to_string(row.integer(4))},
          {"guessed", row.integer(5)},
          {"question", {{"id", std::to_string(row.integer(6))}, {"value", row.text(7)}}}};
}

#define QUILLORA_CONTENT_COLUMNS                                                           \
  "SELECT u.id, u.link, u.byplayer_id, u.ofplayer_id, u.gamesession_id, u.guessed, q.id, " \
  "q.value FROM usercontents u JOIN questions q ON q.id = u.question_id "

void upload(Context& ctx, const httplib::Request& req, httplib::Response& res, Connection& db) {
  auto caller = authenticatePlayer(db, req);
  if (!req.is_multipart_form_data() || !req.has_file("file")) throw ApiError(400, "no file");
  if (multipartId(req, "byplayer_id") != caller) throw ApiError(403, "not your upload");
  // Only the exact text of one of the three statuses counts.
  const auto text = multipartText(req, "status");
  std::optional<int64_t> status;
  for (int64_t known : {wire::kDrawingContent, wire::kCameraPicture, wire::kProfilePicture})
    if (text == std::to_string(known)) status = known;
  if (!status) throw ApiError(400, "bad status");
  const bool drawing = *status == wire::kDrawingContent;

  // A drawing must belong to the caller's drawing turn, before any file is written.
  std::optional<SessionRow> session;
  int64_t question = 0;
  if (drawing) {
    session = loadSession(db, multipartId(req, "gamesession_id"));
    if (!session) throw ApiError(404, "no such game session");
    const int seat = seatOf(*session, caller);
    if (seat == 0) throw ApiError(403, "not your game");
    if (session->status != seat) throw ApiError(409, "not your drawing turn");
    question = multipartId(req, "question_id");
    if (!db.integer("SELECT id FROM questions WHERE id = ?1 AND category_id = ?2",
                    {question, session->category})) {
      throw ApiError(400, "question not of this topic");
    }
  }

  const auto& file = req.get_file_value("file");
  if (file.content.size() > ctx.settings.uploadLimitBytes()) throw ApiError(413, "too large");
  auto image = decodeJpeg(file.content);
  if (!image) throw ApiError(415, "not a JPEG picture");
  // Re-encoding from pixels drops whatever metadata the camera put in the file.
  auto stored = storePicture(ctx.dataDir, *image, drawing);

  Transaction tx(db);
  if (drawing) {
    // Checked again inside the transaction: two uploads for one turn move it only once.
    session = loadSession(db, session->id);
    const int seat = session ? seatOf(*session, caller) : 0;
    if (!session || session->status != seat) {
      deletePicture(ctx.dataDir, stored.link);
      throw ApiError(409, "not your drawing turn");
    }
    const int64_t other = seat == 1 ? session->player2 : session->player1;
    db.exec(
        "INSERT INTO usercontents(byplayer_id, ofplayer_id, gamesession_id, question_id, status, "
        "link, created) VALUES (?1,?2,?3,?4,?5,?6,?7)",
        {caller, other, session->id, question, *status, stored.link, nowSeconds()});
    const int64_t content = db.lastInsertId();
    db.exec("UPDATE gamesessions SET status = ?2, drawing_id = ?3, updated = ?4 WHERE id = ?1",
            {session->id, int64_t{seat == 1 ? 3 : 4}, content, nowSeconds()});
    tx.commit();
    notifyPlayer(ctx, db, other, caller, session->id, "drawn");
  } else {
    db.exec("INSERT INTO usercontents(byplayer_id, status, link, created) VALUES (?1,?2,?3,?4)",
            {caller, *status, stored.link, nowSeconds()});
    // The new portrait is what opponents draw on from now on.
    db.exec("UPDATE players SET image = ?2 WHERE id = ?1", {caller, stored.link});
    tx.commit();
  }
  reply(res, {{"items", {{"link", stored.link}}}});
}

void toGuess(const httplib::Request& req, httplib::Response& res, Connection& db) {
  auto caller = authenticatePlayer(db, req);
  requireSelf(caller, req.matches[1].str());
  auto session = loadSession(db, idOrThrow(req.matches[2].str()));
  if (!session) throw ApiError(404, "no such game session");
  const int seat = seatOf(*session, caller);
  if (seat == 0) throw ApiError(403, "not your game");
  if (session->status != (seat == 2 ? 3 : 4) || !session->drawing) {
    reply(res, {{"error", true}, {"items", nlohmann::json::array()}});
    return;
  }
  auto row =
      db.query(QUILLORA_CONTENT_COLUMNS "WHERE u.id = ?1 AND u.removed = 0", {*session->drawing});
  if (!row.step()) {
    reply(res, {{"error", true}, {"items", nlohmann::json::array()}});
    return;
  }
  auto item = contentRecord(row);
  auto answer = item["question"];
  reply(res,
        {{"items", nlohmann::json::array({item})}, {"answer", nlohmann::json::array({answer})}});
}

void gallery(const httplib::Request& req, httplib::Response& res, Connection& db) {
  auto caller = authenticatePlayer(db, req);
  requireSelf(caller, req.matches[1].str());
  auto rows = db.query(QUILLORA_CONTENT_COLUMNS
                       "WHERE u.status = ?2 AND u.removed = 0 AND (u.byplayer_id = ?1 OR "
                       "(u.ofplayer_id = ?1 AND u.guessed = 1)) ORDER BY u.id DESC",
                       {caller, int64_t{wire::kDrawingContent}});
  auto items = nlohmann::json::array();
  while (rows.step()) items.push_back(contentRecord(rows));
  reply(res, {{"items", items}});
}

void report(const httplib::Request& req, httplib::Response& res, Connection& db) {
  auto caller = authenticatePlayer(db, req);
  auto content = idOrThrow(req.matches[1].str());
  // Players report what they were shown: pictures they made or that were made of them.
  if (!db.integer("SELECT id FROM usercontents WHERE id = ?1 AND (byplayer_id = ?2 OR "
                  "ofplayer_id = ?2)",
                  {content, caller})) {
    throw ApiError(403, "not a picture you were shown");
  }
  // One open report per player and picture: a report sent again is the same report.
  Transaction tx(db);
  if (!db.integer("SELECT id FROM reports WHERE content_id = ?1 AND player_id = ?2 AND "
                  "resolved = 0",
                  {content, caller}))
    db.exec("INSERT INTO reports(content_id, player_id, created) VALUES (?1,?2,?3)",
            {content, caller, nowSeconds()});
  tx.commit();
  reply(res, {});
}

void servePicture(Context& ctx, const httplib::Request& req, httplib::Response& res) {
  const std::string link = req.path.substr(kApiRoot.size());
  const bool social = link.find("/social/") != std::string::npos;
  if (!social && !basicAuthorized(req, ctx.settings)) {
    res.status = 401;
    res.set_header("WWW-Authenticate", "Basic realm=\"quillora\"");
    return;
  }
  auto path = pictureFile(ctx.dataDir, link);
  std::ifstream in;
  if (path) in.open(*path, std::ios::binary);
  if (!in) {
    res.status = 404;
    return;
  }
  std::ostringstream bytes;
  bytes << in.rdbuf();
  res.set_header("Cache-Control", social ? "public, max-age=86400" : "private, max-age=3600");
  res.set_content(bytes.str(), "image/jpeg");
}
}  // namespace

void mountContents(httplib::Server& server, Context& ctx) {
  const std::string base = kApiRoot + "usercontents";
  server.Post(base + "/?",
              guarded(ctx, [&ctx](auto& req, auto& res, auto& db) { upload(ctx, req, res, db); }));
  server.Get(base + "/gallery/([^/]+)", guarded(ctx, gallery));
  server.Post(base + "/report/nuff/([^/]+)", guarded(ctx, report));
  server.Get(base + "/([^/]+)/([^/]+)", guarded(ctx, toGuess));
  server.Get(kApiRoot + "uploads/.+", [&ctx](const httplib::Request& req, httplib::Response& res) {
    servePicture(ctx, req, res);
  });
}

}  // namespace quillora::server
