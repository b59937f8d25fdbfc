// The game-server protocol: one function per request. Each sets `globals.params` to a fresh
// record (headers `authheads`, the form body if any), starts the request on `services.network`
// at `globals.baseurl` + its path, and returns the request id. `done` runs with the reply, as
// every caller decodes it with api/records.h. Ids in paths are sent as received, percent-encoded
// so that no id can change which path is asked for. Every request gives up in time: a stalled
// server never leaves a screen waiting for good.
#pragma once

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "api/records.h"
#include "platform/json_reader.h"
#include "platform/net.h"
#include "quillora/wire.h"

namespace api {

using platform::Listener;
using platform::RequestId;

// Time-outs, in seconds: reaching the server, then the whole request by kind. A game request is
// a small form and a small reply; a picture may take a slow link a while.
inline constexpr double kConnectSeconds = 10;
inline constexpr double kRequestSeconds = 20;
inline constexpr double kUploadSeconds = 120;
inline constexpr double kDownloadSeconds = 60;
inline constexpr double kCheckConnectionSeconds = 3;

// Reply sizes taken, in bytes: a game reply the JSON reader would refuse is not taken in at all,
// and a picture far larger than any the game shows is refused before it fills the disk.
inline constexpr std::size_t kReplyBytes = platform::kJsonMaxBytes;
inline constexpr std::size_t kPictureBytes = 16 * 1024 * 1024;

// A form body: name=value pairs in the order added, values percent-encoded, joined by "&".
class Form {
 public:
  Form& add(const std::string& name, const std::string& value);
  Form& add(const std::string& name, long long value);
  std::string text() const;

 private:
  std::vector<std::pair<std::string, std::string>> fields_;
};

// What the player lookup sends, which is everything a new player needs.
struct PlayerLookup {
  std::string name;  // the Facebook first name, "" when none
  std::string email;
  std::string fbid;
  std::string devicetoken;
  int platform = 1;
  std::string installid;
  std::string fbtoken;
};

// Players
RequestId findPlayerByFb(const PlayerLookup& lookup, Listener done);
RequestId updateToken(const std::string& playerId, const std::string& token, int platform,
                      Listener done = {});
RequestId setImage(const std::string& playerId, const std::string& image, Listener done = {});
RequestId agreeTerms(const std::string& playerId, Listener done);
RequestId findNewPlayer(const std::string& playerId, Listener done);
RequestId findKnownPlayer(const std::string& playerId, const std::string& friendFbid,
                          Listener done);

// Game sessions
RequestId fetchSessions(const std::string& playerId, Listener done);
RequestId fetchAlerts(const std::string& playerId, Listener done);
// The opponent's `opentorandom` decides the seats: 1 puts the caller in player 1's.
RequestId createSession(const std::string& playerId, const std::string& category,
                        const Opponent& opponent, Listener done = {});
RequestId acceptChallenge(const std::string& gsid, Listener done = {});
RequestId declineChallenge(const std::string& gsid, Listener done = {});
RequestId acknowledgeChallenge(const std::string& gsid, Listener done = {});
// "Remove game": ends a game in play for both players, whoever's turn it is; the server tells
// the other player. A game already gone answers 404, which ends it as well as a 200.
RequestId removeGame(const std::string& gsid, Listener done = {});
// `iam` is the guesser's seat; sending it hands the next drawing to them. An end of turn that
// got no answer, or a server error, is sent once more at once, and `done` hears the second reply.
RequestId passGuess(const std::string& gsid, const std::string& playerId, int iam,
                    Listener done = {});
RequestId guessRight(const std::string& gsid, const std::string& playerId, int iam,
                     const std::string& contentItem, Listener done);

// User contents (uploads are in api/pictures.h)
RequestId fetchGuessContent(const std::string& playerId, const std::string& gsid, Listener done);
// How a drawing was drawn (api/stroke_record.h reads the reply's body); a 404 when the drawing
// came without one.
RequestId fetchStrokes(const std::string& contentItemId, Listener done);
RequestId fetchGallery(const std::string& playerId, Listener done);
RequestId reportContent(const std::string& contentItemId, Listener done);

// Questions and categories
RequestId fetchQuestions(const std::string& categoryId, Listener done);
RequestId fetchCategories(const std::string& playerId, Listener done);

// Inventories and purchases, by item number (`kCoins`, `kTopic`, `kBombs`, `kPaint`).
using quillora::wire::Item;
using enum quillora::wire::Item;
RequestId fetchInventory(const std::string& playerId, Listener done);
RequestId updateInventory(const std::string& playerId, int item, const std::string& value,
                          Listener done);
RequestId updateInventory(const std::string& playerId, int item, long long value, Listener done);
RequestId fetchPurchaseRecords(const std::string& playerId, Listener done);
RequestId fetchPurchases(const std::string& playerId, Listener done = {});

// A 429: the server holds each player to a person's pace (new games, turns, pictures, sign-ins
// from one address). Says so in an alert, with when to try again (the reply's Retry-After); the
// caller goes on as after any failed request. Every request of this file calls it, and so do the
// uploads.
void sayWhenTooFast(const platform::Response& reply);
inline constexpr const char* kTooFastTitle = "Not so fast!";

// Whether the server can be reached: no headers, a 3-second time-out.
RequestId checkConnection(Listener done);

// One path segment as sent: percent-encoded.
std::string segment(const std::string& id);

}  // namespace api
