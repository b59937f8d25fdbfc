/*
 * Builds the path and form of each game-server request and starts it. Apart from checkConnection,
 * requests go through get, post or postEmpty down to send, which adds the headers, time-outs and
 * size limit. Replies come back by way of sayWhenTooFast before the caller's listener hears them.
 * The moves on an existing game share one path through alertAction, and those that end a guessing
 * turn pass through endOfTurn first, which may send them a second time. services.network and
 * globals.authheads must be set before send is called.
 */
#include "api/protocol.h"

#include <optional>

#include "globals.h"
#include "services.h"

namespace api {

namespace {

RequestId send(const std::string& method, const std::string& path, std::optional<std::string> body,
               Listener done) {
  // The body is moved into globals.params, so it has to be read back from there, not from the
  // argument.
  globals.params = RequestOptions{globals.authheads, std::move(body)};
  platform::RequestParams params;
  params.headers = *globals.params.headers;
  params.body = globals.params.body;
  params.connectTimeoutSeconds = kConnectSeconds;
  params.timeoutSeconds = kRequestSeconds;
  params.maxBytes = kReplyBytes;
  return services.network->request(
      globals.baseurl + path, method,
      [done = std::move(done)](const platform::Response& reply) {
        // Said before `done` runs, so the caller handles the failure with the alert already
        // showing.
        sayWhenTooFast(reply);
        if (done) done(reply);
      },
      params);
}

// "in about 3 minutes", from the seconds of a Retry-After; "in a moment" without one.
std::string whenAgain(const platform::Response& reply) {
  const auto header = reply.headers.find("retry-after");
  long long seconds = 0;
  if (header != reply.headers.end()) {
    try {
      seconds = std::stoll(header->second);
    } catch (const std::exception&) {
      seconds = 0;  // a date, or nothing the game reads
    }
  }
  // A missing header, a date, zero and a negative number all end here.
  if (seconds <= 0) return "in a moment";
  if (seconds <= 60) return "in a minute";
  // Rounded up, so that nobody is told to come back too early: 61 seconds gives 2 minutes, 180
  // gives 3 and 181 gives 4. As 60 and less returned above, the figure is at least 2 and the
  // plural holds.
  const long long minutes = (seconds + 59) / 60;
  if (minutes < 90) return "in about " + std::to_string(minutes) + " minutes";
  // Hours go to the nearest. Starting at 90 minutes keeps the figure at 2 or more: 90 gives 120 /
  // 60 = 2, 149 still gives 2, and 150 gives 3.
  return "in about " + std::to_string((minutes + 30) / 60) + " hours";
}

RequestId get(const std::string& path, Listener done) {
  return send("GET", path, std::nullopt, std::move(done));
}

RequestId post(const std::string& path, const Form& form, Listener done) {
  return send("POST", path, form.text(), std::move(done));
}

// Sends no body at all, for requests whose path already says everything.
RequestId postEmpty(const std::string& path, Listener done) {
  return send("POST", path, std::nullopt, std::move(done));
}

// Accepting, declining, acknowledging, removing and ending a turn all post here, so the fields
// alone tell the server which move is meant. Adding or dropping one turns a move into another.
RequestId alertAction(const Form& form, Listener done) {
  return post("gamesessions/alertaction", form, std::move(done));
}

long long seatStatus(int iam) {
  // Anything but 2 counts as seat 1, a seat that was never set included.
  return iam == 2 ? 2 : 1;
}

// The fields every end of a guessing turn begins with, in the order the server has them.
Form guessEnd(const std::string& gsid, const std::string& playerId, int iam) {
  // For game 5, player 7 and seat 2 the text begins gsid=5&meid=7&status=2&started=1, and the
  // caller's own fields follow.
  return Form()
      .add("gsid", gsid)
      .add("meid", playerId)
      .add("status", seatStatus(iam))
      .add("started", 1);
}

// When no answer came, or the server failed, the game cannot tell whether the turn ended: the
// reply may be all that was lost. The same request once more finds out, since the server answers
// a repeat of the request that ended a turn as it answered the first, and pays nothing twice.
RequestId endOfTurn(const Form& form, Listener done) {
  // The form is captured by copy, so the repeat carries exactly the same fields. The lambda is
  // mutable because `done` is moved out of it into the second request. The id returned is that of
  // the first request.
  return alertAction(form, [form, done = std::move(done)](const platform::Response& reply) mutable {
    if (reply.isError || reply.status >= 500) {
      // Calls alertAction and not endOfTurn, so there is one repeat at most and a second failure
      // goes to `done`. A 4xx is an answer, and is not repeated.
      alertAction(form, std::move(done));
    } else if (done) {
      done(reply);
    }
  });
}

}  // namespace

void sayWhenTooFast(const platform::Response& reply) {
  // Without an alert service a 429 passes unannounced; the caller still gets the reply.
  if (reply.isError || reply.status != 429 || !services.alerts) return;
  // Requests refused together (a turn's end and the list after it) say it once.
  for (const auto& alert : services.alerts->showing())
    if (alert.title == kTooFastTitle) return;
  // Sign-ins are counted by the network they come from, the rest by player.
  const bool signIn = reply.url.find("players/findbyfb/") != std::string::npos;
  // The sign-in wording depends on finding the path of findPlayerByFb in the reply's address, so
  // the two texts have to change together.
  services.alerts->show(kTooFastTitle,
                        std::string(signIn ? "Too many sign-ins were tried from this network."
                                           : "Quillora lets each player make only so many moves "
                                             "in a while.") +
                            " Please try again " + whenAgain(reply) + ".",
                        {"OK"});
}

// Returns the form itself so that calls can be chained. Nothing is replaced: a name added twice is
// sent twice, in the order added.
Form& Form::add(const std::string& name, const std::string& value) {
  fields_.emplace_back(name, value);
  return *this;
}

Form& Form::add(const std::string& name, long long value) {
  return add(name, std::to_string(value));
}

std::string Form::text() const {
  std::string out;
  for (const auto& [name, value] : fields_) {
    // Each pair writes at least a "=", so the text is empty only before the first one. Adding
    // status 1 and started 0 gives status=1&started=0, and a form without fields gives "".
    if (!out.empty()) out += '&';
    out += platform::formEncode(name) + "=" + platform::formEncode(value);
  }
  return out;
}

// Dots too: "." or ".." as a segment would be resolved away by the HTTP client.
std::string segment(const std::string& id) {
  std::string out;
  // The dots are replaced after the encoding: done before it, the "%" of "%2E" would itself be
  // encoded, giving "%252E".
  for (char c : platform::formEncode(id)) out += c == '.' ? std::string("%2E") : std::string(1, c);
  return out;
}

RequestId findPlayerByFb(const PlayerLookup& p, Listener done) {
  Form form;
  form.add("name", p.name)
      .add("email", p.email)
      .add("fbid", p.fbid)
      .add("devicetoken", p.devicetoken)
      .add("platform", p.platform)
      .add("installid", p.installid)
      .add("locale", 1)
      .add("fbtoken", p.fbtoken);
  // The fbid goes out twice, encoded for the path here and for the body by Form::text.
  return post("players/findbyfb/" + segment(p.fbid), form, std::move(done));
}

RequestId updateToken(const std::string& playerId, const std::string& token, int platform,
                      Listener done) {
  return post("players/updatetoken/" + segment(playerId),
              Form().add("token", token).add("platform", platform), std::move(done));
}

RequestId setImage(const std::string& playerId, const std::string& image, Listener done) {
  return post("players/setimage/" + segment(playerId), Form().add("image", image), std::move(done));
}

RequestId agreeTerms(const std::string& playerId, Listener done) {
  return postEmpty("players/termsagreed/" + segment(playerId), std::move(done));
}

RequestId findNewPlayer(const std::string& playerId, Listener done) {
  return get("players/newplayer/" + segment(playerId), std::move(done));
}

RequestId findKnownPlayer(const std::string& playerId, const std::string& friendFbid,
                          Listener done) {
  // Each id is encoded by itself, which leaves the slash between them as the separator.
  return get("players/knownplayer/" + segment(playerId) + "/" + segment(friendFbid),
             std::move(done));
}

RequestId fetchSessions(const std::string& playerId, Listener done) {
  return get("gamesessions/fetch/" + segment(playerId), std::move(done));
}

RequestId fetchAlerts(const std::string& playerId, Listener done) {
  return get("gamesessions/alerts/" + segment(playerId), std::move(done));
}

RequestId createSession(const std::string& playerId, const std::string& category,
                        const Opponent& opponent, Listener done) {
  Form form;
  // With caller 7 and opponent 9, an opentorandom of 1 sends player1_id=7 and player2_id=9; any
  // other value swaps the seats. The challenger is the caller in both cases, so the server can
  // tell who began the game.
  if (opponent.opentorandom == 1)
    form.add("player1_id", playerId).add("category", category).add("player2_id", opponent.id);
  else
    form.add("player2_id", playerId).add("category", category).add("player1_id", opponent.id);
  form.add("status", 1).add("started", 1).add("challenger", playerId);
  return post("gamesessions", form, std::move(done));
}

// Only started=0 sets this apart from acknowledgeChallenge, which sends the same fields with
// started=1.
RequestId acceptChallenge(const std::string& gsid, Listener done) {
  return alertAction(Form().add("gsid", gsid).add("status", 1).add("started", 0), std::move(done));
}

// These are the fields of an accept plus deleteme=1; without that last one the challenge would be
// accepted.
RequestId declineChallenge(const std::string& gsid, Listener done) {
  return alertAction(Form().add("gsid", gsid).add("status", 1).add("started", 0).add("deleteme", 1),
                     std::move(done));
}

// Sends neither status nor started, which is what distinguishes it from declining a challenge.
RequestId removeGame(const std::string& gsid, Listener done) {
  return alertAction(Form().add("gsid", gsid).add("deleteme", 1), std::move(done));
}

RequestId acknowledgeChallenge(const std::string& gsid, Listener done) {
  return alertAction(Form().add("gsid", gsid).add("status", 1).add("started", 1), std::move(done));
}

// A pass still ends the turn, with 0 for both the content item and the coins, and has no
// guessright field.
RequestId passGuess(const std::string& gsid, const std::string& playerId, int iam, Listener done) {
  return endOfTurn(guessEnd(gsid, playerId, iam).add("contentitem", 0).add("addcoins", 0),
                   std::move(done));
}

// The form is complete before endOfTurn gets it, so a repeat asks for the same coins for the same
// content item.
RequestId guessRight(const std::string& gsid, const std::string& playerId, int iam,
                     const std::string& contentItem, Listener done) {
  return endOfTurn(guessEnd(gsid, playerId, iam)
                       .add("guessright", 1)
                       .add("contentitem", contentItem)
                       .add("addcoins", quillora::wire::kRightGuessCoins),
                   std::move(done));
}

RequestId fetchGuessContent(const std::string& playerId, const std::string& gsid, Listener done) {
  return get("usercontents/" + segment(playerId) + "/" + segment(gsid), std::move(done));
}

// The path has the shape of the one in fetchGuessContent; the fixed word "strokes" in the place of
// the session id tells them apart.
RequestId fetchStrokes(const std::string& contentItemId, Listener done) {
  return get("usercontents/" + segment(contentItemId) + "/strokes", std::move(done));
}

RequestId fetchGallery(const std::string& playerId, Listener done) {
  return get("usercontents/gallery/" + segment(playerId), std::move(done));
}

RequestId reportContent(const std::string& contentItemId, Listener done) {
  return postEmpty("usercontents/report/nuff/" + segment(contentItemId), std::move(done));
}

RequestId fetchQuestions(const std::string& categoryId, Listener done) {
  return get("questions/" + segment(categoryId), std::move(done));
}

RequestId fetchCategories(const std::string& playerId, Listener done) {
  return get("categories/" + segment(playerId), std::move(done));
}

RequestId fetchInventory(const std::string& playerId, Listener done) {
  return get("inventories/player/" + segment(playerId), std::move(done));
}

// The new amount travels in the path, and it replaces the old one rather than being added to it.
// Being text, it is encoded like an id.
RequestId updateInventory(const std::string& playerId, int item, const std::string& value,
                          Listener done) {
  return postEmpty(
      "inventories/" + segment(playerId) + "/" + std::to_string(item) + "/" + segment(value),
      std::move(done));
}

RequestId updateInventory(const std::string& playerId, int item, long long value, Listener done) {
  // The text form of the number selects the overload above, so this does not call itself.
  return updateInventory(playerId, item, std::to_string(value), std::move(done));
}

// Not the same request as fetchPurchases, whose path lacks the "player" element.
RequestId fetchPurchaseRecords(const std::string& playerId, Listener done) {
  return get("purchases/player/" + segment(playerId), std::move(done));
}

RequestId fetchPurchases(const std::string& playerId, Listener done) {
  return get("purchases/" + segment(playerId), std::move(done));
}

// Goes straight to the network instead of through send: globals.params keeps what it held, no
// sign-in headers are needed, and `done` gets the reply without the check for a 429. One limit of
// 3 seconds covers both the connection and the whole request.
RequestId checkConnection(Listener done) {
  platform::RequestParams params;
  params.connectTimeoutSeconds = params.timeoutSeconds = kCheckConnectionSeconds;
  params.maxBytes = kReplyBytes;
  return services.network->request(globals.baseurl + "checkconnection", "GET", std::move(done),
                                   params);
}

}  // namespace api
