/*
 * Turns a change in a session into a push message. notificationFor only reads the tables and
 * builds the message, so it also serves callers that queue it elsewhere; notifyPlayer passes the
 * result to the sender in the context.
 */
#include "notify.h"

#include "records.h"

namespace quillora::server {

std::optional<PushMessage> notificationFor(Connection& db, int64_t playerId, int64_t fromPlayerId,
                                           int64_t sessionId, const std::string& kind) {
  auto to = db.query("SELECT devicetoken, platform FROM players WHERE id = ?1", {playerId});
  // An unknown player and one without a device token are treated alike: no message.
  if (!to.step() || to.text(0).empty()) return std::nullopt;
  auto from = db.query("SELECT name FROM players WHERE id = ?1", {fromPlayerId});
  std::string name = from.step() && !from.text(0).empty() ? from.text(0) : "Someone";
  auto session = loadSession(db, sessionId);
  // A kind other than the three named here gets the "your turn" text, so a new kind needs its own
  // branch.
  std::string msg = kind == "created" ? name + " started a game with you"
                    : kind == "drawn" ? name + " has made you famous! Guess who you are"
                    : kind == "ended" ? name + " ended your game"
                                      : "It's your turn against " + name;
  // The status is the one stored at this moment, so the session must be updated before this is
  // called. A session that cannot be loaded gives status 0.
  return PushMessage{to.text(0),
                     static_cast<int>(to.integer(1)),
                     msg,
                     sessionId,
                     session ? static_cast<int>(session->status) : 0,
                     kind};
}

void notifyPlayer(Context& ctx, Connection& db, int64_t playerId, int64_t fromPlayerId,
                  int64_t sessionId, const std::string& kind) {
  // Without a push sender nothing is looked up at all.
  if (!ctx.push) return;
  if (auto message = notificationFor(db, playerId, fromPlayerId, sessionId, kind)) {
    ctx.push->enqueue(std::move(*message));
  }
}

}  // namespace quillora::server
