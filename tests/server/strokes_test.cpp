// The record of how a drawing was drawn: kept with the drawing in its transaction, served to the
// session's two players only, and refused, with the whole upload, when the game could not have
// made it.
#include <gtest/gtest.h>

#include "live_server.h"
#include "quillora/stroke_record.h"

namespace quillora::test {
namespace {

using wire::RecordPoint;
using wire::RecordStroke;

// Two strokes that touch every bound without crossing it.
std::vector<RecordStroke> onTheBounds() {
  // The first stroke's times run 0, 16, 33 and the second stands at 2000, since the clock goes on
  // from one stroke to the next. The refusal cases below push single points of this record one
  // unit outwards, so points[0] of the first stroke has to stay on the left and top bounds, and
  // points[2] on the right and bottom ones.
  return {{255, 0, 0, 1000, {{0, 1100, 0}, {1600, 2000, 16}, {3200, 4200, 33}}},
          {0, 0, 255, 1, {{3200, 1100, 2000}}}};
}

// Uploads a small JPEG as the drawer, with the form fields of a turn. With no strokes given the
// field is left out altogether rather than sent empty, which is how a game that knows nothing of
// records uploads.
Reply drawWith(LiveServer& server, const Player& drawer, const Player& other,
               const std::string& session, const std::string& question,
               const std::optional<std::string>& strokes) {
  httplib::Params fields{{"byplayer_id", drawer.id},  {"ofplayer_id", other.id},
                         {"gamesession_id", session}, {"question_id", question},
                         {"value", question},         {"status", "0"}};
  if (strokes) fields.emplace("strokes", *strokes);
  return server.upload(drawer, makeJpeg(64, 64), fields);
}

class Strokes : public testing::TestWithParam<server::Engine> {};

// Asks for two drawings, from two games that share a drawer, under different players' names. Both
// uploads carry the same record, so the outcome can turn only on who asks for which content.
TEST_P(Strokes, TheRecordIsServedToTheSessionsTwoPlayersOnly) {
  LiveServer server(GetParam());
  QUILLORA_REQUIRE_RUNNING(server);
  const auto alice = server.signIn("alice"), bob = server.signIn("bob"),
             carol = server.signIn("carol");
  const auto session = server.createSession(alice, bob, "1");
  const auto question = server.firstQuestion(alice, "1");
  const auto record = wire::encodeStrokeRecord(onTheBounds());
  ASSERT_EQ(drawWith(server, alice, bob, session, question, record).status, 200);
  const auto drawing = server.drawingToGuess(bob, session);

  // Carol plays alice in a game of her own and is drawn by her in it, but not in this one.
  const auto theirs = server.createSession(alice, carol, "1");
  // Carol now has a drawing from alice too. Her 403 on the first drawing therefore shows that
  // knowing the drawer is not enough: the player has to belong to the session the drawing was made
  // in.
  ASSERT_EQ(drawWith(server, alice, carol, theirs, question, record).status, 200);
  const auto carolsDrawing = server.drawingToGuess(carol, theirs);

  // The players are held by reference to the locals above, which outlive the table. A content that
  // exists but belongs to others gives 403, while an id with no content behind it gives 404.
  struct Case {
    const char* who;
    const Player& as;
    std::string content;
    int status;
  } cases[] = {
      {"the player drawn", bob, drawing, 200},
      {"the drawer", alice, drawing, 200},
      {"a player of another game of the drawer", carol, drawing, 403},
      {"the player drawn, asking for another session's drawing", bob, carolsDrawing, 403},
      {"anyone, for a content that is none", bob, "999999", 404},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.who);
    const auto reply = server.get("usercontents/" + c.content + "/strokes", &c.as);
    EXPECT_EQ(reply.status, c.status) << reply.raw;
    if (c.status == 200) {
      // Compared as raw bytes: the record comes back exactly as it was uploaded, not decoded and
      // written anew.
      EXPECT_EQ(reply.raw, record);
    }
  }
  // Without a player's proof, nobody's.
  EXPECT_EQ(server.get("usercontents/" + drawing + "/strokes").status, 403);
}

// An older game sends no record: its drawing goes through as before, and has none to serve.
TEST_P(Strokes, ADrawingWithoutARecordIsTakenAndHasNone) {
  LiveServer server(GetParam());
  QUILLORA_REQUIRE_RUNNING(server);
  const auto alice = server.signIn("alice"), bob = server.signIn("bob");
  const auto session = server.createSession(alice, bob, "1");
  const auto question = server.firstQuestion(alice, "1");
  ASSERT_EQ(drawWith(server, alice, bob, session, question, std::nullopt).status, 200);
  const auto drawing = server.drawingToGuess(bob, session);
  const auto reply = server.get("usercontents/" + drawing + "/strokes", &bob);
  // The status is the same as for a content that does not exist; the message is what tells a
  // drawing without strokes apart.
  EXPECT_EQ(reply.status, 404);
  EXPECT_EQ(reply.body.value("message", ""), "no strokes kept for this drawing");
}

// Sends one bad record after another for the same turn of the same game, then a good one. A
// refused upload must leave no trace, or the cases after it would be refused for another reason
// than their own.
TEST_P(Strokes, ARecordTheGameCannotMakeRefusesTheUploadSayingWhy) {
  LiveServer server(GetParam());
  QUILLORA_REQUIRE_RUNNING(server);
  const auto alice = server.signIn("alice"), bob = server.signIn("bob");
  const auto session = server.createSession(alice, bob, "1");
  const auto question = server.firstQuestion(alice, "1");
  const auto good = wire::encodeStrokeRecord(onTheBounds());
  // Each case starts from a fresh copy of the good strokes and spoils one thing, so its message
  // can come only from that change. This relies on the encoder writing values out of range as they
  // are given.
  auto with = [](auto change) {
    auto strokes = onTheBounds();
    change(strokes);
    return wire::encodeStrokeRecord(strokes);
  };
  // One stroke that says it has a point more than a record may hold.
  std::string tooMany = "QSR\x01\x01\xff\xff\xff";
  // Continues the hand-made record with the stroke's width, 10, and its point count, 100001. Only
  // 64 bytes follow, far too few for that many points, so the expected message comes only if the
  // count is checked before the points are read.
  wire::record_detail::unsignedNumber(tooMany, 10);
  wire::record_detail::unsignedNumber(tooMany, wire::kRecordMaxPoints + 1);
  tooMany += std::string(64, '\0');

  // Status 400 means the bytes are wrong, 413 that there are too many. The last case fills the
  // good record up to 262145 bytes, which would also count as bytes after the last stroke, so the
  // size has to be checked first. In "times going back" the second stroke starts at 32 while the
  // first ended at 33: times may not fall between strokes either.
  struct Case {
    const char* what;
    std::string bytes;
    int status;
    std::string message;
  } cases[] = {
      {"JSON", R"([{"x":1}])", 400, "strokes: not a stroke record"},
      {"a later version", "QSR\x02" + good.substr(4), 400,
       "strokes: a stroke record of an unknown version"},
      {"cut short", good.substr(0, good.size() - 1), 400, "strokes: the record ends too soon"},
      {"a byte more", good + "x", 400, "strokes: the record has bytes after its last stroke"},
      {"left of the canvas", with([](auto& s) { s[0].points[0].x = wire::kRecordLeft - 1; }), 400,
       "strokes: a point lies outside the canvas"},
      {"right of the canvas", with([](auto& s) { s[0].points[2].x = wire::kRecordRight + 1; }), 400,
       "strokes: a point lies outside the canvas"},
      {"above the canvas", with([](auto& s) { s[0].points[0].y = wire::kRecordTop - 1; }), 400,
       "strokes: a point lies outside the canvas"},
      {"below the canvas", with([](auto& s) { s[0].points[2].y = wire::kRecordBottom + 1; }), 400,
       "strokes: a point lies outside the canvas"},
      {"times going back", with([](auto& s) { s[1].points[0].t = 32; }), 400,
       "strokes: the times go back"},
      {"a width too wide", with([](auto& s) { s[0].width = wire::kRecordMaxWidth + 1; }), 400,
       "strokes: a stroke's width is out of range"},
      {"no width", with([](auto& s) { s[1].width = 0; }), 400,
       "strokes: a stroke's width is out of range"},
      {"a stroke without points", with([](auto& s) { s[1].points.clear(); }), 400,
       "strokes: a stroke has no points"},
      {"a point too many", tooMany, 400, "strokes: the record has more than 100000 points"},
      {"a byte over the size", good + std::string(wire::kRecordMaxBytes + 1 - good.size(), 'x'),
       413, "strokes: the record is over 262144 bytes"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const auto reply = drawWith(server, alice, bob, session, question, c.bytes);
    EXPECT_EQ(reply.status, c.status) << reply.raw;
    // A reply without a message reads as an empty string here and fails the comparison.
    EXPECT_EQ(reply.body.value("message", ""), c.message);
  }
  // Nothing of them was kept: the turn is still alice's to draw, and her drawing then goes.
  EXPECT_EQ(server.get("usercontents/" + bob.id + "/" + session, &bob).body.value("error", false),
            true);
  // The same turn, with the same question, is accepted now, so none of the refused uploads had
  // used it up.
  EXPECT_EQ(drawWith(server, alice, bob, session, question, good).status, 200);
  const auto drawing = server.drawingToGuess(bob, session);
  EXPECT_EQ(server.get("usercontents/" + drawing + "/strokes", &bob).raw, good);
}

INSTANTIATE_TEST_SUITE_P(Engines, Strokes, bothEngines(), engineName);

}  // namespace
}  // namespace quillora::test
