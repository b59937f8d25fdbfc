// Players who make accounts on the server's own sign-in service, and their friends: signing in,
// tokens, friend requests and codes, blocks, leaving the server, on both engines.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <csignal>
#include <cstdio>

#include "live_server.h"
#include "util.h"

namespace quillora::test {
namespace {

// The other players' names in a friend listing.
std::vector<std::string> names(const Reply& reply) {
  // The reply must hold a "data" list, so check the status first where a call may fail. Names keep
  // the reply's order, and an entry without one gives an empty string.
  std::vector<std::string> out;
  for (const auto& user : reply.body["data"]) out.push_back(user.value("name", ""));
  return out;
}

// Rows of a table of the game's, or of the sign-in service's, that name the player.
int64_t rowsOf(server::Database& database, const char* sql, const server::Value& value) {
  // The query takes one parameter and returns one integer; no row at all counts as 0. A statement
  // that says ?1 twice still binds the value once.
  return database.lease()->integer(sql, {value}).value_or(0);
}

// The parameter is the database engine, and each test starts a LiveServer of its own on it, so
// players and counts do not pass from one test to the next.
class Accounts : public testing::TestWithParam<server::Engine> {};

TEST_P(Accounts, ANewPlayerSignsInAndPlaysAndNamesAreTakenOnceWhateverTheirCase) {
  LiveServer live(GetParam());
  QUILLORA_REQUIRE_RUNNING(live);
  SignInService service{live};
  const auto [id, token] = service.create("  Zoë Archer ");
  EXPECT_EQ(token.size(), 64u);  // 256 bits
  const Player zoe = live.signInWith(id, token, "Zoë Archer");
  EXPECT_EQ(live.get("players/newplayer/" + zoe.id, &zoe).status, 200);
  EXPECT_EQ(service.get("me?fields=id,name", token).body.value("name", ""), "Zoë Archer");

  struct Refusal {
    std::string name, password, message;
  } refusals[] = {
      {"zoë archer", "another good phrase", "That name is taken"},
      {"ZOË  ARCHER", "another good phrase", "That name is taken"},
      {"Alice", "another good phrase", "That name is taken"},         // a test user's
      {"\xd0\x90lice", "another good phrase", "That name is taken"},  // a Cyrillic A
      {"Z", "another good phrase", "A name has at least 2 characters"},
      {"Zed", "password123", "That password is too common: choose another"},
      {"Zed", "short", "A password has at least 10 characters"},
      {std::string(60000, 'z'), "another good phrase", "A name has at most 24 characters"},
  };
  // Each case breaks one rule and is otherwise acceptable, so the message shows which rule refused
  // it. The 60000-letter name still fits in a form and gets the ordinary length message, unlike
  // the one of megabytes further down.
  for (const Refusal& r : refusals) {
    const auto reply = service.post("accounts", {{"name", r.name}, {"password", r.password}});
    EXPECT_EQ(reply.status, 400) << r.name.substr(0, 30);
    EXPECT_EQ(SignInService::message(reply), r.message) << r.name.substr(0, 30);
  }
  // A name of megabytes is over any form the server takes: refused before it is read, the
  // connection closed while the client still writes (an error for it, not a signal).
  signal(SIGPIPE, SIG_IGN);
  EXPECT_NE(service.post("accounts", {{"name", std::string(2 << 20, 'z')}}).status, 200);
  // "Zed" was refused twice for its password, and a refusal must not leave a half-made player in
  // the game's table.
  EXPECT_EQ(rowsOf(live.tables(), "SELECT COUNT(*) FROM players WHERE name = ?1", "Zed"), 0);

  // A wrong password and an unknown name read the same.
  const auto wrong =
      service.post("accounts/signin", {{"name", "Zoë Archer"}, {"password", "not it at all"}});
  const auto unknown =
      service.post("accounts/signin", {{"name", "Nobody Here"}, {"password", "not it at all"}});
  EXPECT_EQ(wrong.status, 401);
  EXPECT_EQ(wrong.status, unknown.status);
  // The raw bodies are compared, so any difference in wording or fields that would tell whether a
  // name exists fails here.
  EXPECT_EQ(wrong.raw, unknown.raw);
  EXPECT_EQ(SignInService::message(wrong), "Wrong name or password");
  const auto right =
      service.post("accounts/signin", {{"name", "ZOË ARCHER"}, {"password", "seven oak lanterns"}});
  ASSERT_EQ(right.status, 200) << right.raw;
  EXPECT_EQ(right.body.value("id", ""), id);
  // Signing in gives a new token and does not end the earlier one: the first token is used again
  // just below and still answers 200.
  EXPECT_NE(right.body.value("access_token", ""), token);
  // The tokens are kept only as hashes.
  EXPECT_EQ(live.raw("GET", "/graph/me", {{"Authorization", "Bearer " + token}}).status, 200);
}

TEST_P(Accounts, TokensLapseAfterAMonthUnusedAndGoWhenRevoked) {
  LiveServer live(GetParam());
  QUILLORA_REQUIRE_RUNNING(live);
  SignInService service{live};
  const auto [zoeId, zoeToken] = service.create("Zoë");
  const auto [maxId, maxToken] = service.create("Max");
  const Player zoe = live.signInWith(zoeId, zoeToken, "Zoë");
  const Player max = live.signInWith(maxId, maxToken, "Max");

  // Another player's token with one's own proof opens nothing.
  const Player borrowed{zoe.id, zoe.fbid, zoe.blobid, maxToken};
  // The player's ids are Zoë's and the token is Max's: each is valid, but they do not belong
  // together, so the game answers 403.
  EXPECT_EQ(live.get("players/newplayer/" + zoe.id, &borrowed).status, 403);

  // Signing out everywhere: the old proof stops at once, for the game as for the sign-in service.
  EXPECT_EQ(service.post("me/signout", {}, zoeToken).status, 200);
  // `zoe` still holds the revoked token. The game refuses it with 403 and the sign-in service with
  // 400, and it cannot be used for a new sign-in to the game either.
  EXPECT_EQ(live.get("players/newplayer/" + zoe.id, &zoe).status, 403);
  EXPECT_EQ(service.get("me", zoeToken).status, 400);
  EXPECT_EQ(live.post("players/findbyfb/" + zoeId, form({{"fbtoken", zoeToken}})).status, 403);

  // A month unused and a token lapses.
  std::unique_ptr<server::Database> own;
  // On SQLite the sign-in service keeps its tables in graph.db, a file of its own, so a second
  // connection is opened to it. On the other engine they are in the game's database. `own` must
  // live as long as `graph`, which may refer to it.
  if (live.engine() == server::Engine::Sqlite)
    own = std::make_unique<server::Database>((live.dataDir() / "graph.db").string());
  auto& graph = own ? *own : live.tables();
  // 2592000 s is 30 days of 86400 s. Moving last_used back ages the token without waiting or
  // touching the server's clock.
  graph.lease()->exec("UPDATE graph_tokens SET last_used = last_used - 2592000 WHERE user_id = ?",
                      {maxId});
  EXPECT_EQ(service.get("me", maxToken).status, 400);
  // By the time the refusal has been given, the lapsed token's row is gone too, not merely
  // ignored.
  EXPECT_EQ(rowsOf(graph, "SELECT COUNT(*) FROM graph_tokens WHERE user_id = ?", maxId), 0);
  (void)max;

  // A new password: the old tokens go, the one given back works.
  const auto [signedIn, token] = [&] {
    // Zoë signed out everywhere above, so she needs a new token here. A failed sign-in gives an
    // empty token, which the ASSERT on the status stops from being used further.
    const auto in =
        service.post("accounts/signin", {{"name", "Zoë"}, {"password", "seven oak lanterns"}});
    return std::pair{in.status, in.body.value("access_token", "")};
  }();
  ASSERT_EQ(signedIn, 200);
  EXPECT_EQ(SignInService::message(service.post(
                "me/password",
                {{"password", "not the one"}, {"new_password", "a brand new phrase"}}, token)),
            "Wrong password");
  // The same token as in the refused try still works, so a wrong current password changes nothing.
  // On success this token is revoked as well, and the caller must go on with the one in the reply.
  const auto changed = service.post(
      "me/password", {{"password", "seven oak lanterns"}, {"new_password", "a brand new phrase"}},
      token);
  ASSERT_EQ(changed.status, 200) << changed.raw;
  EXPECT_EQ(service.get("me", token).status, 400);
  EXPECT_EQ(service.get("me", changed.body.value("access_token", "")).status, 200);
  EXPECT_EQ(
      service.post("accounts/signin", {{"name", "Zoë"}, {"password", "seven oak lanterns"}}).status,
      401);
}

TEST_P(Accounts, FriendsComeByRequestOrCodeAndBlocksStopRequestsAndGames) {
  LiveServer live(GetParam());
  QUILLORA_REQUIRE_RUNNING(live);
  SignInService service{live};
  // In this test `zoe`, `max` and `ivy` are sign-in tokens, not Players; those are made further
  // down, where the game itself is called.
  const auto [zoeId, zoe] = service.create("Zoë");
  const auto [maxId, max] = service.create("Max");
  const auto [ivyId, ivy] = service.create("Ivy");

  struct Ask {
    std::string token, name, message;
    int status;
  } asks[] = {
      {zoe, "zoë", "You cannot add yourself", 400},
      {zoe, "Nobody", "No player has that name", 400},
      {zoe, "Max", "", 200},
      {zoe, "MAX", "You have asked that player already", 400},
  };
  // The order of the cases matters: "MAX" is refused only because the request to "Max" just before
  // it is still waiting, which also shows that case does not count.
  for (const Ask& a : asks) {
    const auto reply = service.post("me/friendrequests", {{"name", a.name}}, a.token);
    EXPECT_EQ(reply.status, a.status) << a.name;
    EXPECT_EQ(SignInService::message(reply), a.message) << a.name;
  }
  EXPECT_EQ(names(service.get("me/friendrequests", max)), std::vector<std::string>{"Zoë"});
  // A request alone makes no friendship; the receiver has to accept it, naming the asker by id.
  EXPECT_TRUE(names(service.get("me/friends", max)).empty());
  EXPECT_EQ(service.post("me/friendrequests/" + zoeId + "/accept", {}, max).status, 200);
  EXPECT_EQ(names(service.get("me/friends", zoe)), std::vector<std::string>{"Max"});
  EXPECT_EQ(names(service.get("me/friends", max)), std::vector<std::string>{"Zoë"});
  EXPECT_EQ(SignInService::message(service.post("me/friendrequests", {{"name", "Max"}}, zoe)),
            "You are friends already");

  // After a removal a request is needed again; asking back is saying yes.
  EXPECT_EQ(service.post("me/friends/" + maxId + "/remove", {}, zoe).status, 200);
  // Zoë removed Max, yet it is Max's list that is read: a friendship is one tie, ended for both by
  // either.
  EXPECT_TRUE(names(service.get("me/friends", max)).empty());
  EXPECT_EQ(service.post("me/friendrequests", {{"name", "Zoë"}}, max).status, 200);
  // Max's request is waiting, so Zoë's own request to him answers it: the reply says friends, with
  // no call to accept.
  const auto back = service.post("me/friendrequests", {{"name", "Max"}}, zoe);
  EXPECT_TRUE(back.body.value("friends", false)) << back.raw;
  EXPECT_EQ(names(service.get("me/friends", zoe)), std::vector<std::string>{"Max"});

  // A code makes friends at once; a wrong one names no one.
  const auto code = service.get("me/invitecode", ivy).body.value("code", "");
  // Nine characters is the length of "ABCD-EFGH" too, so the wrong code below is refused for
  // belonging to no one and not for its length.
  ASSERT_EQ(code.size(), 9u);
  EXPECT_EQ(SignInService::message(service.post("me/friends/code", {{"code", "ABCD-EFGH"}}, zoe)),
            "No player has that code");
  std::string typed = code;
  // Codes are accepted in lower case. The cast matters because std::tolower is undefined for a
  // negative char.
  for (char& c : typed) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  EXPECT_EQ(service.post("me/friends/code", {{"code", typed}}, zoe).status, 200);
  EXPECT_EQ(names(service.get("me/friends", ivy)), std::vector<std::string>{"Zoë"});

  // A block ends the friendship, stops requests both ways and new games between the two.
  const Player zoePlayer = live.signInWith(zoeId, zoe, "Zoë");
  const Player ivyPlayer = live.signInWith(ivyId, ivy, "Ivy");
  EXPECT_EQ(service.post("me/blocked", {{"id", zoeId}}, ivy).status, 200);
  // Zoë loses Ivy but keeps Max: a block touches only the two players concerned.
  EXPECT_TRUE(names(service.get("me/friends", zoe)) == std::vector<std::string>{"Max"});
  // The blocked player and the one who blocked get the same message, and so does the invite code
  // below, which would otherwise be a way round the block.
  for (const auto& [token, name] : {std::pair{zoe, "Ivy"}, std::pair{ivy, "Zoë"}}) {
    EXPECT_EQ(SignInService::message(service.post("me/friendrequests", {{"name", name}}, token)),
              "You cannot add that player");
  }
  EXPECT_EQ(SignInService::message(service.post("me/friends/code", {{"code", code}}, zoe)),
            "You cannot add that player");
  // The blocked player is the one who starts the game here, so the refusal has to come from a
  // block set by the other side.
  const auto game = live.post("gamesessions",
                              form({{"player1_id", zoePlayer.id},
                                    {"category", "1"},
                                    {"player2_id", ivyPlayer.id},
                                    {"status", "1"},
                                    {"started", "1"},
                                    {"challenger", zoePlayer.id}}),
                              &zoePlayer);
  EXPECT_EQ(game.status, 403) << game.raw;
  EXPECT_TRUE(live.get("players/knownplayer/" + zoePlayer.id + "/" + ivyId, &zoePlayer)
                  .body["items"]
                  .empty());
  // Nor is the one who blocked given as a stranger: Ivy is Zoë's only other player here.
  EXPECT_TRUE(live.get("players/newplayer/" + zoePlayer.id, &zoePlayer).body["items"].empty());
  // Lifting the block does not bring the friendship back. It only lets Zoë ask again, which is why
  // a new request succeeds and is not answered with "You are friends already".
  EXPECT_EQ(service.post("me/blocked/" + zoeId + "/remove", {}, ivy).status, 200);
  EXPECT_EQ(service.post("me/friendrequests", {{"name", "Ivy"}}, zoe).status, 200);
}

TEST_P(Accounts, APlayerWhoLeavesTakesEverythingOfTheirsAndTheOtherGameEnds) {
  LiveServer live(GetParam());
  QUILLORA_REQUIRE_RUNNING(live);
  SignInService service{live};
  const auto [zoeId, zoeToken] = service.create("Zoë");
  const Player zoe = live.signInWith(zoeId, zoeToken, "Zoë");
  const Player bob =
      live.signInWith(live.graphUser("bob").first, live.graphUser("bob").second, "bob");
  // Zoë starts one game and Bob the other, since a session may name the leaving player as player1
  // or player2 and both kinds must go. The drawing puts a file in storage, whose removal is
  // checked apart from the rows.
  const auto session = live.createSession(zoe, bob, "1");
  const auto drawn = live.draw(zoe, bob, session, live.firstQuestion(zoe, "1"), makeJpeg(64, 64));
  ASSERT_EQ(drawn.status, 200) << drawn.raw;
  const auto bobsGame = live.createSession(bob, zoe, "1");
  EXPECT_EQ(service.post("me/friendrequests", {{"name", "bob"}}, zoeToken).status, 200);

  EXPECT_EQ(
      SignInService::message(service.post("me/delete", {{"password", "wrong one!!"}}, zoeToken)),
      "Wrong password");
  // The wrong password must leave everything in place; the drawing is the sign of it. It also
  // proves that there was something to delete, so the 0 found later means a removal.
  EXPECT_EQ(live.storedDrawings(), 1u);
  ASSERT_EQ(service.post("me/delete", {{"password", "seven oak lanterns"}}, zoeToken).status, 200);

  auto& game = live.tables();
  // The game's tables know Zoë by their own number, the sign-in service's by zoeId. The number is
  // bound as an integer, to match the id columns.
  const int64_t zoeRow = std::stoll(zoe.id);
  EXPECT_EQ(rowsOf(game, "SELECT COUNT(*) FROM players WHERE fbid = ?1", zoeId), 0);
  EXPECT_EQ(
      rowsOf(game, "SELECT COUNT(*) FROM gamesessions WHERE player1_id = ?1 OR player2_id = ?1",
             zoeRow),
      0);
  EXPECT_EQ(
      rowsOf(game, "SELECT COUNT(*) FROM usercontents WHERE byplayer_id = ?1 OR ofplayer_id = ?1",
             zoeRow),
      0);
  EXPECT_EQ(rowsOf(game, "SELECT COUNT(*) FROM player_tokens WHERE player_id = ?1", zoeRow), 0);
  // The image itself has to go from storage, not just the usercontents row that refers to it.
  EXPECT_EQ(live.storedDrawings(), 0u);
  std::unique_ptr<server::Database> own;
  if (live.engine() == server::Engine::Sqlite)
    own = std::make_unique<server::Database>((live.dataDir() / "graph.db").string());
  auto& graph = own ? *own : live.tables();
  // Of the friend requests, the one Zoë sent to bob is still unanswered at this point, so the last
  // query has a row to lose.
  for (const char* sql : {"SELECT COUNT(*) FROM graph_users WHERE id = ?",
                          "SELECT COUNT(*) FROM graph_tokens WHERE user_id = ?",
                          "SELECT COUNT(*) FROM graph_friend_requests WHERE from_id = ?"}) {
    EXPECT_EQ(rowsOf(graph, sql, zoeId), 0) << sql;
  }
  // The deleted player's token opens nothing; the other player carries on without the games.
  EXPECT_EQ(service.get("me", zoeToken).status, 400);
  EXPECT_EQ(live.get("players/newplayer/" + zoe.id, &zoe).status, 403);
  // Both sessions read "gone" for Bob, whoever started them, while his own sign-in goes on
  // working.
  EXPECT_EQ(live.status(bob, session), "gone");
  EXPECT_EQ(live.status(bob, bobsGame), "gone");
  EXPECT_EQ(live.get("players/newplayer/" + bob.id, &bob).status, 200);
  // And the name is free again.
  EXPECT_EQ(service.post("accounts", {{"name", "Zoë"}, {"password", "seven oak lanterns"}}).status,
            200);
}

TEST_P(Accounts, GuessingIsSlowedPerNameAndNewPlayersPerAddress) {
  LiveServer live(GetParam());
  QUILLORA_REQUIRE_RUNNING(live);
  SignInService service{live};
  // This account counts towards the address's five new players; the loop further down makes the
  // other four.
  service.create("Zoë");
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(service
                  .post("accounts/signin",
                        {{"name", "Zoë"}, {"password", "guess number " + std::to_string(i)}})
                  .status,
              401);
  }
  // Even the right password waits now, so a guess that is right is not told apart.
  const auto waiting =
      service.post("accounts/signin", {{"name", "Zoë"}, {"password", "seven oak lanterns"}});
  // The limit is applied before the password has any effect on the answer: five wrong tries, each
  // a 401, and the sixth gets 429 though it is right.
  EXPECT_EQ(waiting.status, 429);
  EXPECT_FALSE(waiting.retryAfter.empty());
  // Calling rfind with position 0 asks whether the text starts with these words. The number of
  // seconds is left out, as it depends on how fast the test runs.
  EXPECT_EQ(SignInService::message(waiting).rfind("Too many tries: wait ", 0), 0u) << waiting.raw;

  // Zoë and these four make five, so "Player 5" is the sixth and is refused. The wrong passwords
  // above did not stop the four: sign-ins and new players are counted apart.
  for (int i = 1; i < 5; ++i) service.create("Player " + std::to_string(i));
  const auto flood =
      service.post("accounts", {{"name", "Player 5"}, {"password", "seven oak lanterns"}});
  EXPECT_EQ(flood.status, 429);
  EXPECT_EQ(rowsOf(live.tables(), "SELECT COUNT(*) FROM players WHERE name = ?1", "Player 5"), 0);

  // A restart forgets no count.
  live.restart();
  // The new process still refuses, so the counts are in the stored data and not just in the
  // server's memory.
  const auto again =
      service.post("accounts", {{"name", "Player 5"}, {"password", "seven oak lanterns"}});
  EXPECT_EQ(again.status, 429) << again.raw;
}

// quillora-server players ... against the live server's data dir and database: what it prints,
// and its exit status.
std::pair<std::string, int> playersCommand(const LiveServer& live, const std::string& words) {
  // The shell splits `words`, so "show zoë" becomes a command and its argument; a name with a
  // space would need quotes of its own. The data dir is quoted here.
  std::string command = std::string(QUILLORA_SERVER_PROGRAM) + " players " + words + " --data '" +
                        live.dataDir().string() + "'";
  if (!live.database().empty()) command += " --database '" + live.database() + "'";
  // Error output joins the normal output, so a failed expectation can print what the program
  // complained of.
  FILE* out = popen((command + " 2>&1").c_str(), "r");
  std::string text;
  char buffer[512];
  while (out && fgets(buffer, sizeof buffer, out)) text += buffer;
  // pclose waits for the program to end and gives its status. If it could not be started or did
  // not exit normally the result is -1, which matches neither the 0 nor the 1 the tests expect.
  const int status = out ? pclose(out) : -1;
  return {text, WIFEXITED(status) ? WEXITSTATUS(status) : -1};
}

TEST_P(Accounts, TheOperatorListsShowsResetsBansAndRemovesPlayers) {
  LiveServer live(GetParam());
  QUILLORA_REQUIRE_RUNNING(live);
  SignInService service{live};
  const auto [zoeId, zoeToken] = service.create("Zoë");
  service.create("Max");
  const Player zoe = live.signInWith(zoeId, zoeToken, "Zoë");
  const Player bob = live.signIn("bob");
  const auto session = live.createSession(zoe, bob, "1");

  auto [list, listed] = playersCommand(live, "list");
  EXPECT_EQ(listed, 0);
  // A line of the list is the id, two spaces and the name. Looking for the line end as well keeps
  // a longer name from matching.
  EXPECT_NE(list.find(zoeId + "  Zoë\n"), std::string::npos) << list;
  EXPECT_NE(list.find("  Max\n"), std::string::npos) << list;
  EXPECT_EQ(list.find("alice"), std::string::npos) << list;  // test users are not accounts
  // The name is found whatever its case. The one game shown is the session made above.
  const auto [shown, showStatus] = playersCommand(live, "show zoë");
  EXPECT_EQ(showStatus, 0);
  EXPECT_NE(shown.find("games: 1\n"), std::string::npos) << shown;
  EXPECT_EQ(playersCommand(live, "show Nobody").second, 1);

  const auto [reset, resetStatus] = playersCommand(live, "reset-password Zoë");
  ASSERT_EQ(resetStatus, 0) << reset;
  // The new password is the 20 characters after the last space of the output; stopping there drops
  // the line end. If the wording printed after it changes, this line must follow.
  const std::string password = reset.substr(reset.rfind(' ') + 1, 20);
  // A reset also revokes the tokens given out before, for the sign-in service and the game alike,
  // so whoever was signed in has to use the new password.
  EXPECT_EQ(service.get("me", zoeToken).status, 400);
  EXPECT_EQ(live.get("players/newplayer/" + zoe.id, &zoe).status, 403);
  EXPECT_EQ(
      service.post("accounts/signin", {{"name", "Zoë"}, {"password", "seven oak lanterns"}}).status,
      401);
  EXPECT_EQ(service.post("accounts/signin", {{"name", "Zoë"}, {"password", password}}).status, 200);

  EXPECT_EQ(playersCommand(live, "ban Zoë").second, 0);
  // The password is the right one, so the 403 comes from the ban; a wrong one would have given
  // 401.
  const auto banned = service.post("accounts/signin", {{"name", "Zoë"}, {"password", password}});
  EXPECT_EQ(banned.status, 403);
  EXPECT_EQ(SignInService::message(banned), "This player may no longer play on this server");

  // A banned player can still be removed, and this has the same effect on the game as leaving: the
  // player's row goes and Bob's session reads "gone".
  EXPECT_EQ(playersCommand(live, "remove Zoë").second, 0);
  EXPECT_EQ(rowsOf(live.tables(), "SELECT COUNT(*) FROM players WHERE fbid = ?1", zoeId), 0);
  EXPECT_EQ(live.status(bob, session), "gone");
  EXPECT_EQ(playersCommand(live, "list").first.find("Zoë"), std::string::npos);
}

// Without this line the TEST_P bodies above would compile but not run. engineName gives each
// engine's runs their readable suffix.
INSTANTIATE_TEST_SUITE_P(BothEngines, Accounts, bothEngines(), engineName);

}  // namespace
}  // namespace quillora::test
