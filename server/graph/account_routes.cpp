/*
 * Turns the HTTP requests about a player's account and friends into calls on accounts_, friends_
 * and limits_, and writes each outcome as JSON or an error. get and post return false for a path
 * that is not theirs, and true once a reply is written, a refusal included. Paths under "me" go
 * through signedIn_ first, which leaves its own error in the reply when there is no user. Signing
 * in, leaving and redeeming a code ask limits_ for a wait before they check anything, and report a
 * wrong try to it afterwards.
 */
#include "account_routes.h"

#include "http/router.h"
#include "player_names.h"

namespace quillora::standin {

using nlohmann::json;

namespace {

// The code travels in the body, apart from the HTTP status: 4 goes with a wait, 190 with a refused
// password or a ban, and 100 with the rest.
void error(http::Response& res, int status, const std::string& message, int code = 100) {
  res.status = status;
  res.setContent(
      json{{"error", {{"message", message}, {"type", "OAuthException"}, {"code", code}}}}.dump(),
      "application/json");
}

// The header gives the exact seconds for a program; the message has the rounded time for the
// player.
void tooSoon(http::Response& res, int64_t seconds, const std::string& message) {
  error(res, 429, message, 4);
  res.setHeader("Retry-After", std::to_string(seconds));
}

void reply(http::Response& res, const json& body) {
  res.setContent(body.dump(), "application/json");
}

void done(http::Response& res) {
  reply(res, {{"success", true}});
}

// Minutes are rounded up, so nobody is told to come back too early: 119 stays "119 seconds", 120
// gives 179 / 60 = "2 minutes" and 121 gives 180 / 60 = "3 minutes".
std::string waitText(int64_t seconds) {
  return seconds < 120 ? std::to_string(seconds) + " seconds"
                       : std::to_string((seconds + 59) / 60) + " minutes";
}

}  // namespace

// The first source that has the key wins: parameters, then a urlencoded body, then a multipart
// part. A missing field comes back as "", so callers cannot tell it from an empty one. The content
// type is matched by its beginning because a charset may follow it.
std::string graphField(const http::Request& req, const std::string& key) {
  if (req.hasParam(key)) return req.param(key);
  if (req.header("Content-Type").starts_with("application/x-www-form-urlencoded")) {
    const auto form = http::parseQuery(req.body);
    if (auto it = form.find(key); it != form.end()) return it->second;
  }
  if (const auto* part = req.part(key)) return part->content;
  return {};
}

bool AccountRoutes::get(const std::vector<std::string>& path, const http::Request& req,
                        http::Response& res) {
  const size_t n = path.size();
  if (n == 2 && path[0] == "invite") {
    // This page needs no sign-in, and the code is not looked up among the players. One that
    // normalCode refuses is shown as it came in the path.
    const auto code = normalCode(path[1]);
    res.setContent("A Quillora invitation: enter the code " + code.value_or(path[1]) +
                       " under \"Add a friend\" in the game.\n",
                   "text/plain; charset=utf-8");
    return true;
  }
  if (n != 2 || path[0] != "me") return false;
  const std::string& what = path[1];
  if (what != "friendrequests" && what != "invitecode" && what != "blocked") return false;
  // Asked only after the path is known to be ours; otherwise a foreign path would get a sign-in
  // error instead of being passed on with false.
  const auto user = signedIn_(req, res);
  if (!user) return true;
  if (what == "friendrequests") {
    reply(res, {{"data", users(req, friends_.requestsTo(user->id))},
                {"sent", users(req, friends_.requestsFrom(user->id))}});
  } else if (what == "invitecode") {
    const std::string code = friends_.inviteCode(user->id);
    reply(res, {{"code", code}, {"link", base_(req) + "invite/" + code}});
  } else {
    reply(res, {{"data", users(req, friends_.blockedBy(user->id))}});
  }
  return true;
}

bool AccountRoutes::post(const std::vector<std::string>& path, const http::Request& req,
                         http::Response& res) {
  const size_t n = path.size();
  // The comma runs the handler and then returns true, which claims the path whatever the handler
  // replied. These two come before signedIn_ because their callers have no token yet.
  if (n == 1 && path[0] == "accounts") return create(req, res), true;
  if (n == 2 && path[0] == "accounts" && path[1] == "signin") return signIn(req, res), true;
  if (n < 2 || path[0] != "me") return false;
  const std::string& what = path[1];
  // The shapes are me/<what>, me/friends/code and me/<what>/<player id>/<verb>, as in
  // me/friendrequests/123/accept. A bare me/friends is not among them and returns false.
  const bool ours =
      (n == 2 && (what == "password" || what == "signout" || what == "delete" ||
                  what == "friendrequests" || what == "invitecode" || what == "blocked")) ||
      (n == 3 && what == "friends" && path[2] == "code") ||
      (n == 4 && (what == "friendrequests" || what == "friends" || what == "blocked"));
  if (!ours) return false;
  const auto user = signedIn_(req, res);
  if (!user) return true;
  if (n == 2) {
    if (what == "password") return changePassword(*user, req, res), true;
    if (what == "signout") return signOut(*user, res), true;
    if (what == "delete") return leave(*user, req, res), true;
    if (what == "friendrequests") return askFriend(*user, req, res), true;
    if (what == "invitecode") {
      const std::string code = friends_.inviteCode(user->id, true);
      return reply(res, {{"code", code}, {"link", base_(req) + "invite/" + code}}), true;
    }
    // blocked
    if (!friends_.block(user->id, graphField(req, "id")))
      return error(res, 400, "No such player"), true;
    return done(res), true;
  }
  // Three parts can only be me/friends/code here, as the test above lets no other such path
  // through.
  if (n == 3) return redeemCode(*user, req, res), true;
  // The verb is first looked at here, after the sign-in: an unknown one returns false for a
  // signed-in player, while a signed-out caller has already had the sign-in error.
  const std::string& other = path[2];
  const std::string& verb = path[3];
  bool changed = false;
  if (what == "friendrequests" && verb == "accept")
    changed = friends_.accept(user->id, other);
  else if (what == "friendrequests" && verb == "decline")
    changed = friends_.decline(user->id, other);
  else if (what == "friends" && verb == "remove")
    changed = friends_.remove(user->id, other);
  else if (what == "blocked" && verb == "remove")
    changed = friends_.unblock(user->id, other);
  else
    return false;
  if (!changed) return error(res, 400, "Nothing to change"), true;
  return done(res), true;
}

void AccountRoutes::create(const http::Request& req, http::Response& res) {
  // Asked before accounts_.create, which hashes a password and draws a portrait, so a refused
  // address costs neither.
  if (const auto wait = limits_.creationWait(req.remoteAddress); wait > 0) {
    return tooSoon(res, wait, "Too many new players from here: try again in " + waitText(wait));
  }
  const SignedIn made = accounts_.create(graphField(req, "name"), graphField(req, "password"));
  if (!made.error.empty()) return error(res, 400, made.error);
  // Only an account really made is counted; a taken name or a refused password does not use up the
  // address's allowance.
  limits_.created(req.remoteAddress);
  reply(res, {{"id", made.id}, {"name", made.name}, {"access_token", made.token}});
}

void AccountRoutes::signIn(const http::Request& req, http::Response& res) {
  const std::string name = graphField(req, "name");
  const auto check = checkName(name);
  // An invalid name is counted as one of its own, so a flood of them still meets the address's.
  const std::string key = check.error.empty() ? check.key : "\n" + name.substr(0, 100);
  if (const auto wait = limits_.waitFor(key, req.remoteAddress); wait > 0) {
    return tooSoon(res, wait, "Too many tries: wait " + waitText(wait));
  }
  const SignedIn in = accounts_.signIn(name, graphField(req, "password"));
  // Only a wrong name or password counts as a failed try. A banned player gave the right password,
  // so that answer is neither counted nor taken as a success.
  if (in.error == kWrongNameOrPassword) {
    limits_.failed(key, req.remoteAddress);
    return error(res, 401, in.error, 190);
  }
  if (!in.error.empty()) return error(res, 403, in.error, 190);
  limits_.succeeded(key);
  reply(res, {{"id", in.id}, {"name", in.name}, {"access_token", in.token}});
}

void AccountRoutes::changePassword(const GraphUser& user, const http::Request& req,
                                   http::Response& res) {
  std::string token;
  const std::string problem = accounts_.changePassword(user.id, graphField(req, "password"),
                                                       graphField(req, "new_password"), token);
  // Compared by its text, which must stay the same as in Accounts::changePassword; if they
  // differed, a wrong password would be answered with 400 and not counted.
  if (problem == "Wrong password") {
    limits_.failed(user.shortName, req.remoteAddress);
    return error(res, 401, problem, 190);
  }
  if (!problem.empty()) return error(res, 400, problem);
  // The change deleted every token the player had, the one on this request included, so the hook
  // runs here too and the reply carries the new token. A hook may be empty, and calling an empty
  // std::function throws.
  if (hooks_.signedOut) hooks_.signedOut(user.id);
  reply(res, {{"success", true}, {"access_token", token}});
}

void AccountRoutes::signOut(const GraphUser& user, http::Response& res) {
  accounts_.signOutEverywhere(user.id);
  if (hooks_.signedOut) hooks_.signedOut(user.id);
  done(res);
}

void AccountRoutes::leave(const GraphUser& user, const http::Request& req, http::Response& res) {
  if (const auto wait = limits_.waitFor(user.shortName, req.remoteAddress); wait > 0) {
    return tooSoon(res, wait, "Too many tries: wait " + waitText(wait));
  }
  // The password is asked for again although the request is signed in: a token alone is not enough
  // to delete an account.
  if (!accounts_.passwordRight(user.id, graphField(req, "password"))) {
    limits_.failed(user.shortName, req.remoteAddress);
    return error(res, 401, "Wrong password", 190);
  }
  // The games first: when they cannot go now, the account stays and leaving can be asked again.
  if (hooks_.removed) hooks_.removed(user.id);
  // Not reached when the removed hook throws, so the account and its tokens are still there for
  // another try.
  accounts_.remove(user.id);
  if (hooks_.signedOut) hooks_.signedOut(user.id);
  done(res);
}

void AccountRoutes::askFriend(const GraphUser& user, const http::Request& req,
                              http::Response& res) {
  const auto outcome = friends_.request(user.id, graphField(req, "name"));
  if (!outcome.error.empty()) return error(res, 400, outcome.error);
  reply(res, {{"success", true}, {"id", outcome.other}, {"friends", outcome.friends}});
}

void AccountRoutes::redeemCode(const GraphUser& user, const http::Request& req,
                               http::Response& res) {
  // Codes are short: wrong ones count against the address like wrong passwords.
  static const std::string kCodes = "\ninvitation codes";
  // The key is the prefix and the player's id, so wrong codes have a tally of their own and do not
  // hold up signing in by name.
  if (const auto wait = limits_.waitFor(kCodes + user.id, req.remoteAddress); wait > 0) {
    return tooSoon(res, wait, "Too many tries: wait " + waitText(wait));
  }
  // The two messages below mark a wrong guess and must match what redeem returns word for word.
  // Any other error is reported without being counted.
  const auto outcome = friends_.redeem(user.id, graphField(req, "code"));
  if (outcome.error == "No player has that code" ||
      outcome.error == "That is not an invitation code") {
    limits_.failed(kCodes + user.id, req.remoteAddress);
  }
  if (!outcome.error.empty()) return error(res, 400, outcome.error);
  reply(res, {{"success", true}, {"id", outcome.other}, {"friends", true}});
}

// Ids that the store no longer knows are left out, so the list can be shorter than ids; with none
// left it is an empty array, not null.
json AccountRoutes::users(const http::Request& req, const std::vector<std::string>& ids) {
  json data = json::array();
  for (const std::string& id : ids) {
    if (auto user = store_.byId(id)) data.push_back(describe_(req, *user));
  }
  return data;
}

}  // namespace quillora::standin
