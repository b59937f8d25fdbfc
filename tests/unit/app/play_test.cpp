// The game's own rules, free of any screen: menu rows, the palette and its strip.
#include <gtest/gtest.h>

#include "play/clip.h"
#include "play/paint_strip.h"
#include "play/palette.h"
#include "play/session_rows.h"

namespace {

// Statuses 1 and 2 are the drawing turns of players 1 and 2, while 3 and 4 cross over: at 3 player
// 2 guesses, at 4 player 1 does. The player whose turn it is gets destination "1" to draw or "2"
// to guess, and the one waiting gets an empty one. An unknown status such as 9, or an empty one,
// still gives a neutral row that leads nowhere.
TEST(SessionRows, TextAndDestinationFollowStatusAndSeat) {
  struct Case {
    const char* status;
    int iam;
    const char* linetext;
    const char* forward;
  } cases[] = {
      {"1", 1, "make Bo famous", "1"},
      {"1", 2, "I am waiting for Bo to draw", ""},
      {"2", 1, "I am waiting for Bo to draw", ""},
      {"2", 2, "make Bo famous", "1"},
      {"3", 1, "I am waiting for Bo to guess", ""},
      {"3", 2, "Guess who Bo's turned you into", "2"},
      {"4", 1, "Guess who Bo's turned you into", "2"},
      {"4", 2, "I am waiting for Bo to guess", ""},
      {"9", 1, "A game with Bo", ""},
      {"", 2, "A game with Bo", ""},
  };
  for (const auto& c : cases) {
    const auto row = play::rowText(c.status, c.iam, "Bo");
    EXPECT_EQ(row.linetext, c.linetext) << c.status << "/" << c.iam;
    EXPECT_EQ(row.forward, c.forward) << c.status << "/" << c.iam;
  }
}

TEST(SessionRows, OpponentsOfSeveralListedGames) {
  auto game = [](const char* status, const char* one, const char* two) {
    api::GameSession session;
    session.status = status;
    // The id goes into the session and the nested player alike, so a case doesn't depend on which
    // of the two is read.
    session.player1_id = session.player1.id = one;
    session.player2_id = session.player2.id = two;
    return session;
  };
  using Ids = std::set<std::string>;
  // An opponent counts from the second game with statuses 1 to 4 on, whichever seat the player
  // has. In the last case 8 has three games and 7 has two, so both come back.
  struct Case {
    const char* what;
    std::vector<api::GameSession> sessions;
    Ids several;
  } cases[] = {
      {"one game each", {game("1", "1", "7"), game("3", "8", "1")}, {}},
      {"two with 7, from either seat", {game("1", "1", "7"), game("4", "7", "1")}, {"7"}},
      {"a challenge is not listed", {game("1", "1", "7"), game("0", "7", "1")}, {}},
      {"nor someone else's game", {game("1", "1", "7"), game("2", "7", "9")}, {}},
      {"three with 8, two with 7",
       {game("1", "1", "8"), game("2", "8", "1"), game("3", "1", "8"), game("1", "7", "1"),
        game("2", "1", "7")},
       {"7", "8"}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(play::opponentsOfSeveralGames(c.sessions, "1"), c.several) << c.what;
}

// The seat is 1 or 2 by the position of the matching id, and no match gives no seat instead of a
// default.
TEST(SessionRows, SeatIsFoundByIdOnly) {
  EXPECT_EQ(play::seatOf("7", "7", "8"), 1);
  EXPECT_EQ(play::seatOf("8", "7", "8"), 2);
  EXPECT_EQ(play::seatOf("9", "7", "8"), std::nullopt);
  EXPECT_EQ(play::seatOf("7", "07", "7 "), std::nullopt);  // ids are compared as sent
}

TEST(Palette, PaintInstalledTwiceStaysAtEighteenDistinctColoursWithinRange) {
  auto colors = basicColors();
  installExtraColors(colors);
  // The second call must add nothing: six basic colours and twelve extra make 18, not 30.
  installExtraColors(colors);
  ASSERT_EQ(colors.size(), 18u);
  EXPECT_EQ(colors[0], platform::Color::rgb(1, 0, 0));
  EXPECT_EQ(colors[5], platform::Color::rgb(0, 0, 0));
  EXPECT_NEAR(colors[6].r, 102 / 255.0, 1e-9);
  for (const auto& c : colors) {
    for (double channel : {c.r, c.g, c.b}) {
      EXPECT_GE(channel, 0);
      EXPECT_LE(channel, 1);
    }
  }
  for (std::size_t i = 0; i < colors.size(); ++i)
    for (std::size_t k = i + 1; k < colors.size(); ++k)
      EXPECT_FALSE(colors[i] == colors[k]) << i << k;
}

// The six basic colours with "More Colors" are 360 points (nine swatches); all eighteen are 720.
TEST(PaintStrip, ArrowsPageByTheWindowAndStopAtEitherEnd) {
  EXPECT_EQ(play::stripWidth(6, true), 360);
  EXPECT_EQ(play::stripWidth(18, false), 720);
  // Offsets run from 0 down to 200 minus the width, so a row of 720 stops at -520. An arrow moves
  // 200 and lands on a swatch's edge, a multiple of 40: from -90 right gives -290 and settles at
  // -280, and from -330 left gives -130 and settles at -120.
  struct Case {
    const char* what;
    double offset, width, right, left;
  } cases[] = {
      {"six and More Colors, at the start", 0, 360, -160, 0},
      {"six and More Colors, at the end", -160, 360, -160, 0},
      {"eighteen, at the start", 0, 720, -200, 0},
      {"eighteen, one page on", -200, 720, -400, 0},
      {"eighteen, two pages on", -400, 720, -520, -200},
      {"eighteen, at the end", -520, 720, -520, -320},
      {"eighteen, dragged part of the way", -90, 720, -280, 0},
      {"eighteen, stopped off a swatch's edge", -330, 720, -520, -120},
      {"a row just the window's width", 0, 200, 0, 0},
      {"a row narrower than the window", 0, 120, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(play::afterRightArrow(c.offset, c.width), c.right);
    EXPECT_EQ(play::afterLeftArrow(c.offset), c.left);
  }
}

}  // namespace

namespace {

TEST(Clip, LongTextsAreCutWithAnEllipsisNeverInsideACharacter) {
  struct Case {
    // The case with stray bytes splits its literal, since "abc" would otherwise be read as more
    // hexadecimal digits of \xfe.
    std::string text;
    // The limit counts characters, the ellipsis included: Beatrix at 4 keeps three letters.
    std::size_t max;
    std::string want;
  } cases[] = {
      {"Bea", 3, "Bea"},
      {"Beatrix", 7, "Beatrix"},
      {"Beatrix", 4, "Bea\u2026"},
      {"\u00c9lodie", 6, "\u00c9lodie"},                      // 6 characters in 7 bytes
      {"\u00c9\u00c9\u00c9\u00c9", 3, "\u00c9\u00c9\u2026"},  // two-byte characters kept whole
      {"\xff\xfe"
       "abc",
       3, "\xff\xfe\u2026"},  // stray bytes count one each
      {std::string(200000, 'x'), 32, std::string(31, 'x') + "\u2026"},
  };
  for (const auto& c : cases) EXPECT_EQ(play::clipped(c.text, c.max), c.want) << c.text.size();
}

}  // namespace
