// Who may ask what, and what bad input gets: refused cleanly, with nothing changed.
#include <gtest/gtest.h>

#include <functional>

#include "live_server.h"
#include "moderation.h"
#include "picture.h"
#include "util.h"

namespace quillora::test {
namespace {

// Runs the server on one engine with Alice, Bob and Carol signed in and a game between Alice and
// Bob under way; Carol is the outsider. Tests that expect refusals take a snapshot first, send
// requests that must fail, then compare a second snapshot, so a refusal that still wrote something
// shows up. The other tests upload pictures and read back what the server kept of them. A fresh
// fixture is built for each test, so no test sees another's games or pictures.
class Guard : public testing::TestWithParam<server::Engine> {
 protected:
  // The members below have already started the server and signed the players in when this runs,
  // because the fixture is constructed before SetUp. The game belongs here since it needs two of
  // those players.
  void SetUp() override {
    QUILLORA_REQUIRE_RUNNING(server);
    session = server.createSession(alice, bob, "1");
    question = server.firstQuestion(alice, "1");
  }
  // Everything a refused request could have changed.
  std::string snapshot() {
    // The raw replies are joined and later compared byte for byte, so any difference in games,
    // inventories or galleries counts. Each player asks for their own data, since asking for
    // another's is refused.
    std::string all;
    for (const Player* p : {&alice, &bob, &carol}) {
      all += server.get("gamesessions/fetch/" + p->id, p).raw;
      all += server.get("inventories/player/" + p->id, p).raw;
      all += server.get("usercontents/gallery/" + p->id, p).raw;
    }
    return all;
  }

  // Members are initialized in declaration order, so the server must stay above the players whose
  // sign-ins call it.
  LiveServer server{GetParam()};
  Player alice = server.signIn("alice");
  Player bob = server.signIn("bob");
  Player carol = server.signIn("carol");
  std::string session, question;
};

TEST_P(Guard, StrangersAndImpostorsAreRefusedAndChangeNothing) {
  const auto before = snapshot();
  // Each copy of Alice has a single credential spoiled and the rest left valid, so its refusal can
  // only come from that one.
  Player noBlob = alice, otherBlob = alice, otherToken = alice;
  noBlob.blobid = "";
  otherBlob.blobid = bob.blobid;
  otherToken.token = bob.token;
  const std::string moveOn = "gsid=" + session + "&meid=" + alice.id + "&status=1&started=1";
  // A null player in a case sends the request with no player's proof at all.
  struct Case {
    const char* what;
    std::string method, path, body;
    const Player* as;
    int status;
  };
  // Nearly all cases expect 403. Alice moving out of turn gets 409 instead: she belongs to the
  // game, but its state does not allow the move.
  const std::vector<Case> cases = {
      {"no proof", "GET", "gamesessions/fetch/" + alice.id, "", nullptr, 403},
      {"no blobid", "POST", "inventories/" + alice.id + "/5/13", "", &noBlob, 403},
      {"another's blobid", "POST", "players/termsagreed/" + alice.id, "", &otherBlob, 403},
      {"another's token", "GET", "inventories/player/" + alice.id, "", &otherToken, 403},
      {"another's path", "GET", "gamesessions/fetch/" + alice.id, "", &carol, 403},
      {"another's coins", "POST", "inventories/" + alice.id + "/5/13", "", &carol, 403},
      {"not in session", "POST", "gamesessions/alertaction", "gsid=" + session, &carol, 403},
      {"not in session", "GET", "usercontents/" + carol.id + "/" + session, "", &carol, 403},
      {"a session for others", "POST", "gamesessions",
       "player1_id=" + alice.id + "&category=1&player2_id=" + bob.id +
           "&status=1&started=1&challenger=" + carol.id,
       &carol, 403},
      {"not their turn", "POST", "gamesessions/alertaction", moveOn, &alice, 409},
      {"unbought topic", "POST", "gamesessions",
       "player1_id=" + carol.id + "&category=23&player2_id=" + bob.id +
           "&status=1&started=1&challenger=" + carol.id,
       &carol, 403},
      {"someone's picture", "POST", "players/setimage/" + carol.id,
       "image=uploads%2Fp%2F00000000000000000000000000000000%2Fphoto.jpg", &carol, 403},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Any method other than GET is sent as a POST.
    auto reply = c.method == "GET" ? server.get(c.path, c.as) : server.post(c.path, c.body, c.as);
    EXPECT_EQ(reply.status, c.status) << c.path << " " << reply.raw;
    EXPECT_EQ(reply.body["error"], true);
  }
  // The session and question are real; only the drawer is wrong, as Carol is not in this game.
  auto drawn = server.draw(carol, alice, session, question, makeJpeg(64, 64));
  EXPECT_EQ(drawn.status, 403);
  // The raw request carries its own headers, so a wrong Basic password can go with Alice's valid
  // blobid and token. The answer is 401, not the 403 given for a bad player proof.
  auto wrongPassword = server.raw("GET", "/api/v1/gamesessions/fetch/" + alice.id,
                                  {{"Authorization", "Basic " + server::base64Encode("x:y")},
                                   {"blobid", alice.blobid},
                                   {"fbtoken", alice.token}});
  EXPECT_EQ(wrongPassword.status, 401);
  // A token the Graph service does not know cannot sign anyone in.
  EXPECT_EQ(server.post("players/findbyfb/" + alice.fbid, "fbid=" + alice.fbid + "&fbtoken=forged")
                .status,
            403);
  // A real token of one user cannot sign in as another.
  EXPECT_EQ(
      server.post("players/findbyfb/" + alice.fbid, "fbid=" + alice.fbid + "&fbtoken=" + bob.token)
          .status,
      403);
  EXPECT_EQ(snapshot(), before);
}

// A player who has not agreed to the terms signs in, with the profile picture that sign-in uploads
// and sets, but starts no game, sends no drawing or camera picture, buys nothing and uses no bomb
// until they agree; the refusal says why.
TEST_P(Guard, UntilThePlayerAgreesToTheTermsOnlySignInGoesThrough) {
  // Dave is not among the players in the snapshot, so his inventory is added by hand to both
  // comparisons below.
  const auto dave = server.signIn("dave", "", LiveServer::Terms::NotYet);
  // A game that another player started waits for Dave's drawing.
  const auto started = server.post("gamesessions",
                                   form({{"player1_id", dave.id},
                                         {"category", "1"},
                                         {"player2_id", alice.id},
                                         {"status", "1"},
                                         {"started", "1"},
                                         {"challenger", alice.id}}),
                                   &alice);
  // Dave is player 1 although Alice is the challenger, so the first drawing is his in a game he
  // did not start.
  ASSERT_EQ(started.status, 200) << started.raw;
  const std::string theirs = started.body["items"]["id"];
  // Only the status differs between the pictures: "2" is held back until the terms are agreed, "3"
  // is the sign-in picture and goes through.
  auto picture = [&](const char* status) {
    return server.upload(dave, makeJpeg(64, 64),
                         {{"byplayer_id", dave.id},
                          {"ofplayer_id", "0"},
                          {"gamesession_id", "0"},
                          {"question_id", "0"},
                          {"value", "0"},
                          {"status", status}});
  };
  // Closures let the same requests be sent twice, refused before the agreement and taken after it.
  // Their order matters on the second pass: 13 bombs is the starting 3 plus ten, and 12 is one
  // used from those 13.
  const std::pair<const char*, std::function<Reply()>> actions[] = {
      {"a new game",
       [&] {
         return server.post("gamesessions",
                            form({{"player1_id", dave.id},
                                  {"category", "2"},
                                  {"player2_id", bob.id},
                                  {"status", "1"},
                                  {"started", "1"},
                                  {"challenger", dave.id}}),
                            &dave);
       }},
      {"a drawing", [&] { return server.draw(dave, alice, theirs, question, makeJpeg(64, 64)); }},
      {"a camera picture", [&] { return picture("2"); }},
      {"ten bombs", [&] { return server.post("inventories/" + dave.id + "/5/13", "", &dave); }},
      {"a bomb used", [&] { return server.post("inventories/" + dave.id + "/5/12", "", &dave); }},
  };
  const auto before = snapshot() + server.get("inventories/player/" + dave.id, &dave).raw;
  for (const auto& [what, send] : actions) {
    SCOPED_TRACE(what);
    const auto refused = send();
    EXPECT_EQ(refused.status, 403);
    // Other refusals are 403 too, so the message has to show that the terms were the reason. A
    // missing message reads as empty text and fails the check.
    EXPECT_NE(refused.body.value("message", "").find("terms"), std::string::npos) << refused.raw;
  }
  EXPECT_EQ(snapshot() + server.get("inventories/player/" + dave.id, &dave).raw, before);

  // Sent while the terms are still not agreed, and after the snapshot comparison, since this
  // upload is meant to be stored.
  const auto portrait = picture("3");
  ASSERT_EQ(portrait.status, 200) << portrait.raw;
  const std::string link = portrait.body["items"]["link"];
  EXPECT_EQ(server.post("players/setimage/" + dave.id, form({{"image", link}}), &dave).status, 200);

  ASSERT_EQ(server.post("players/termsagreed/" + dave.id, "", &dave).status, 200);
  for (const auto& [what, send] : actions) {
    SCOPED_TRACE(what);
    const auto taken = send();
    EXPECT_EQ(taken.status, 200) << taken.raw;
  }
}

TEST_P(Guard, HostileIdsAndBadUploadsGetACleanRefusal) {
  const auto before = snapshot();
  for (const std::string id : {"1 OR 1=1", "1;DROP TABLE players", "../../x", "-1", "1e3"}) {
    for (const std::string path : {"gamesessions/fetch/", "questions/", "inventories/player/"}) {
      // Encoding keeps spaces, semicolons and slashes inside the id instead of letting them split
      // the path.
      auto reply = server.get(path + httplib::detail::encode_query_param(id), &alice);
      // Any 4xx will do, but a 500 would mean the bad id got past validation and broke something
      // further in.
      EXPECT_GE(reply.status, 400) << path << id;
      EXPECT_LT(reply.status, 500) << path << id;
    }
    auto action = server.post("gamesessions/alertaction", "gsid=" + id, &alice);
    EXPECT_EQ(action.status, 400) << id;
  }
  auto traversal = server.raw("GET", "/api/v1/uploads/../quillora.db", {});
  EXPECT_GE(traversal.status, 400);
  EXPECT_LT(traversal.status, 500);

  const std::string tooLarge(9 * 1024 * 1024, 'x');
  // The truncated file begins like a real JPEG, so looking at its first bytes is not enough. The
  // 5000 by 8 picture has only 40,000 pixels, so its width alone must refuse it. The 9 MiB of text
  // is no picture either, yet gets 413, so size is judged before content.
  const std::pair<std::string, int> uploads[] = {
      {"not a picture at all", 415},
      {makeJpeg(64, 64).substr(0, 300), 415},  // a truncated JPEG
      {makeJpeg(5000, 8), 415},                // far too wide
      {tooLarge, 413},
  };
  for (const auto& [bytes, status] : uploads) {
    auto reply = server.draw(alice, bob, session, question, bytes);
    EXPECT_EQ(reply.status, status) << reply.raw.substr(0, 100);
  }
  EXPECT_EQ(snapshot(), before);
  // An accepted drawing would have moved the game from "1" to "3".
  EXPECT_EQ(server.status(alice, session), "1");
  EXPECT_EQ(server.storedDrawings(), 0u);
}

TEST_P(Guard, PicturesComeInAThumbnailAndASocialSizeAndOnlySocialIsPublic) {
  auto drawn = server.draw(alice, bob, session, question, makeJpeg(320, 320));
  ASSERT_EQ(drawn.status, 200) << drawn.raw;
  const std::string link = drawn.body["items"]["link"];
  // The 12 characters of "/drawing.jpg" are what versionOf replaces, so the link must end that
  // way. With "/thumbs" the ending becomes "/thumbs/drawing.jpg".
  ASSERT_EQ(link.substr(link.size() - 12), "/drawing.jpg");
  auto versionOf = [&](const std::string& folder) {
    std::string l = link;
    return l.replace(l.size() - 12, 12, folder + "/drawing.jpg");
  };
  auto picture = [&](const std::string& path) { return server::decodeJpeg(server.get(path).raw); };
  auto full = picture(link), thumb = picture(versionOf("/thumbs")),
       social = picture(versionOf("/social"));
  // All three must have decoded before their sizes are read through the pointers below.
  ASSERT_TRUE(full && thumb && social);
  EXPECT_EQ(full->width, 320);
  EXPECT_LE(std::max(thumb->width, thumb->height), 200);
  // The source is 320 wide, so the social version has to be enlarged.
  EXPECT_GE(social->width, 600);

  // These requests carry no headers at all, unlike the ones above that fetched the same paths.
  EXPECT_EQ(server.raw("GET", "/api/v1/" + link, {}).status, 401);
  EXPECT_EQ(server.raw("GET", "/api/v1/" + versionOf("/thumbs"), {}).status, 401);
  EXPECT_EQ(server.raw("GET", "/api/v1/" + versionOf("/social"), {}).status, 200);
  EXPECT_TRUE(picture("uploads/test/nophoto.jpg").has_value());
}

TEST_P(Guard, CameraMetadataDoesNotSurviveTheUpload) {
  // An EXIF segment with a location marker, spliced in after the JPEG's start marker.
  std::string jpeg = makeJpeg(64, 64);
  // The length 10 is given because the text holds zero bytes, where a plain string would end. The
  // segment's own length field, 0x10, is 16: 2 for itself, 6 for "Exif" and its zeros, 8 for the
  // marker. The literal is split because "\x10E" would read the E as another hex digit.
  const std::string exif = std::string(
                               "\xFF\xE1\x00\x10"
                               "Exif\0\0",
                               10) +
                           "GPSLAT42";
  // A JPEG's start marker is two bytes long, so the segment goes in at offset 2.
  jpeg.insert(2, exif);
  auto stored = server.upload(alice, jpeg,
                              {{"byplayer_id", alice.id},
                               {"ofplayer_id", "0"},
                               {"gamesession_id", "0"},
                               {"question_id", "0"},
                               {"value", "0"},
                               {"status", "2"}});
  ASSERT_EQ(stored.status, 200) << stored.raw;
  const auto bytes = server.get(stored.body["items"]["link"]).raw;
  EXPECT_EQ(bytes.find("GPSLAT42"), std::string::npos);
  EXPECT_EQ(bytes.find("Exif"), std::string::npos);
  // An own picture becomes what opponents draw on.
  auto opponent = server.get("players/knownplayer/" + bob.id + "/" + alice.fbid, &bob);
  // No setimage request was sent: the upload itself changed the picture Bob is shown for Alice.
  EXPECT_EQ(opponent.body["items"][0]["image"], stored.body["items"]["link"]);
}

TEST_P(Guard, ARemovedPictureLeavesGalleriesAndSendsTheDrawerBackToDraw) {
  auto drawn = server.draw(alice, bob, session, question, makeJpeg(64, 64));
  const auto item = server.drawingToGuess(bob, session);
  // Carol is not in the game, so her report is refused; the queue below holds the one entry from
  // Bob's.
  EXPECT_EQ(server.post("usercontents/report/nuff/" + item, "", &carol).status, 403);
  ASSERT_EQ(server.post("usercontents/report/nuff/" + item, "", &bob).status, 200);
  ASSERT_EQ(server.status(bob, session), "3");  // the server has answered this list before

  // As the moderation command does it: another connection, while the server runs.
  auto db = server.tables().lease();
  auto queue = server::reportedContents(*db);
  ASSERT_EQ(queue.size(), 1u);
  EXPECT_EQ(queue[0]["id"], item);
  // Called directly rather than through a request, so the running server has to notice the change
  // by itself.
  ASSERT_TRUE(server::removeContent(*db, server.dataDir(), std::stoll(item)));
  EXPECT_TRUE(server::reportedContents(*db).empty());

  EXPECT_TRUE(server.get("usercontents/gallery/" + alice.id, &alice).body["items"].empty());
  EXPECT_EQ(server.get(drawn.body["items"]["link"]).status, 404);
  // From "3", Bob to guess, the game returns to "1", where Alice has to draw again.
  EXPECT_EQ(server.status(bob, session), "1");
}

// Every test above runs once for each engine.
INSTANTIATE_TEST_SUITE_P(Engines, Guard, bothEngines(), engineName);

}  // namespace
}  // namespace quillora::test
