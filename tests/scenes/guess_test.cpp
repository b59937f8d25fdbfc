// The guess puzzle: the drawing, the board, tiles and bombs, the wait after a wrong answer, the
// pass and win layers, the end of the turn and reports.
#include <cmath>
#include <functional>

#include "picture_bytes.h"
#include "platform/text.h"
#include "platform/ui_tree.h"
#include "play/guess_board.h"
#include "turn_fixture.h"

using namespace turntest;
using Texts = std::vector<std::string>;

namespace {

// The content request of player 1 for game session 31, the same pair the end of turn sends as
// `meid` and `gsid`.
const std::string kContent = "usercontents/1/31";
const std::string kDrawing = "uploads/d/81/drawing.jpg";
// The amount left after the bomb follows this: with 3 bombs the first tap asks for kBomb + "2".
// Used alone, it matches bomb requests of whatever amount.
const std::string kBomb = "inventories/1/5/";

// A complete good reply. The failure tests take this and spoil one field, so that field is the
// only reason for what they see.
json content(const std::string& name) {
  const json drawing = {{"id", "81"}, {"link", kDrawing}, {"byplayer_id", "7"}};
  return {{"error", false},
          {"items", json::array({drawing})},
          {"answer", json::array({json{{"value", name}}})}};
}

// The server confirms a bomb by giving back the new amount as text; an empty `value` is no
// confirmation.
json bombReply(const std::string& value) {
  return {{"error", false}, {"items", {{"item_id", "5"}, {"value", value}}}};
}

class Guess : public TurnGame {
 public:
  // The bomb count must be set before the screen is opened, so that the first board already has
  // it.
  explicit Guess(int bombs = 3) {
    globals.bombcount = bombs;
    game.goTo("scene_guess");
  }

  // Answers only the request for the content. The picture comes separately through
  // drawingArrives(), so a test chooses whether it comes before, after or not at all.
  void open(const std::string& name) { game.reply(kContent, 200, content(name)); }
  void drawingArrives() { game.replyText(kDrawing, 200, quillora::testing::jpegBytes(32, 32)); }

  // The answer as shown: each slot's placed character, "_" for an empty slot.
  std::string answer() {
    // A slot that is still visible is empty; filling one hides it and lays a letter over it. The
    // letter is matched by place, as the one whose centre lies in the slot, and "?" marks a hidden
    // slot with no letter, so a mismatch shows in the comparison.
    std::string shown;
    const auto placed = named("placed");
    for (auto* slot : namedAll("slot")) {
      if (slot->visible()) {
        shown += '_';
        continue;
      }
      std::string c = "?";
      for (auto* letter : placed)
        if (slot->contentBounds().contains(letter->contentBounds().center()))
          c = dynamic_cast<platform::Text*>(letter)->text();
      shown += c;
    }
    return shown;
  }
  // The slots as rows: "#" a slot, "_" an empty place.
  Texts slotRows() {
    Texts rows;
    const auto slots = namedAll("slot");
    if (slots.empty()) return rows;
    // Places are counted from the first slot in steps of 35 and rounded: a slot 140 to the right
    // is column 4, so "Abc D" gives "###_#" with the space at column 3. No slot may lie left of or
    // above the first, since a negative step would become a huge index.
    const auto origin = slots[0]->contentBounds();
    for (auto* slot : slots) {
      const auto at = slot->contentBounds();
      const auto row = static_cast<std::size_t>(std::lround((at.y - origin.y) / 35));
      const auto column = static_cast<std::size_t>(std::lround((at.x - origin.x) / 35));
      if (rows.size() <= row) rows.resize(row + 1);
      if (rows[row].size() <= column) rows[row].resize(column + 1, '_');
      rows[row][column] = '#';
    }
    return rows;
  }
  Texts tiles() { return shownBy("tile"); }
  // Taps byte by byte, so it suits only ASCII names, and the letters must be capitals as the tiles
  // show them. Names in other scripts are tapped one whole character at a time instead.
  void spell(const std::string& letters) {
    for (char c : letters) ASSERT_TRUE(game.tap(std::string(1, c))) << c;
  }
  // "Pass" is taken as the sign of the board: it is there with the tiles and gone on the pass and
  // win layers.
  bool boardShows() { return game.shows("Pass"); }
  // Whether the control showing `label` lies wholly on the screen, where a finger reaches it.
  bool onScreen(std::string_view label) {
    auto* shown = platform::findByText(game.engine().stage(), label);
    return shown && onScreen(shown->contentBounds());
  }
  // Touching the edge still counts as on the screen; one unit beyond it does not.
  static bool onScreen(const platform::Rect& at) {
    return at.x >= 0 && at.y >= 0 && at.right() <= platform::kContentWidth &&
           at.bottom() <= platform::kContentHeight;
  }
  // Counts over the whole game so far, earlier visits included.
  std::size_t played(const std::string& sound) {
    const auto sounds = game.soundsPlayed();
    return static_cast<std::size_t>(std::count(sounds.begin(), sounds.end(), sound));
  }
  // The ends of turn posted so far, answered or not, with the newest last.
  std::vector<platform::RecordedRequest> endOfTurn() { return posts("gamesessions/alertaction"); }
};

}  // namespace

TEST(Guess, EntryAsksForTheDrawingAndSetsTheBoardUpWithoutWaitingForThePicture) {
  Guess g;
  EXPECT_TRUE(g.game.shows("Guess who this is:"));
  auto request = g.game.open(kContent);
  ASSERT_TRUE(request);
  EXPECT_EQ(request->method, "GET");
  EXPECT_EQ(request->headers, *globals.authheads);
  // Until the content is known there is nothing to spell, so the board waits for this reply,
  // though not for the picture.
  EXPECT_FALSE(g.boardShows());

  g.open("Anna");
  auto download = g.game.open(kDrawing);
  ASSERT_TRUE(download);
  EXPECT_TRUE(download->isDownload);
  EXPECT_EQ(download->url, globals.baseurl + kDrawing);
  EXPECT_EQ(download->fileName, "drawing.jpg");
  EXPECT_EQ(download->folder, platform::Folder::Temporary);
  EXPECT_EQ(download->headers, *globals.authheads);
  EXPECT_EQ(g.answer(), "____");
  EXPECT_EQ(g.tiles().size(), 13u);
  EXPECT_TRUE(g.boardShows());
  EXPECT_TRUE(g.game.shows("Report content"));
  // Its two lines of words stay on the button, inside the outline.
  const auto words = g.game.app().ui().find("Report content")->contentBounds();
  // Shrunk by 2 on each side to leave out the button's outline, so that words touching the outline
  // fail.
  const auto button = g.game.app().ui().findNamed("report")->contentBounds().expanded(-2);
  EXPECT_GE(words.y, button.y);
  EXPECT_LE(words.bottom(), button.bottom());
  EXPECT_EQ(g.shownBy("bombcount"), Texts{"3"});
  // The download is open but has brought nothing, and the board above is complete without it.
  EXPECT_TRUE(g.named("drawing").empty());

  g.drawingArrives();
  auto drawing = g.named("drawing");
  ASSERT_EQ(drawing.size(), 1u);
  const auto at = drawing[0]->contentBounds();
  EXPECT_EQ(at.width, 180);
  EXPECT_EQ(at.height, 180);
  // Centred on a screen whose middle is at 160.
  EXPECT_EQ(at.center().x, 160);
  EXPECT_LT(at.bottom(), 240);
  // "Report content" beside the drawing, clear of it and on the screen.
  const auto report = g.game.app().ui().findNamed("report")->contentBounds();
  EXPECT_FALSE(report.intersects(at));
  EXPECT_GT(report.x, at.right());
  EXPECT_LE(report.right(), platform::kContentWidth);
}

TEST(Guess, AContentReplyThatIsNotAFoundDrawingLeavesHeadingAndTopButtonsOnly) {
  json noError = content("Anna");
  noError.erase("error");
  json textError = content("Anna");
  // Only the boolean false means success; the text "false" is as bad as a missing field.
  textError["error"] = "false";
  json noItems = content("Anna");
  noItems["items"] = json::array();
  json noAnswer = content("Anna");
  noAnswer["answer"] = json::array();
  const std::pair<const char*, std::function<void(TestGame&)>> cases[] = {
      {"error",
       [](TestGame& t) {
         t.reply(kContent, 200, {{"error", true}, {"items", {}}});
       }},
      {"no error field", [&](TestGame& t) { t.reply(kContent, 200, noError); }},
      {"error as text", [&](TestGame& t) { t.reply(kContent, 200, textError); }},
      {"no items", [&](TestGame& t) { t.reply(kContent, 200, noItems); }},
      {"no answer", [&](TestGame& t) { t.reply(kContent, 200, noAnswer); }},
      {"not JSON", [](TestGame& t) { t.replyText(kContent, 200, "<html>"); }},
      {"no reply", [](TestGame& t) { t.failRequest(kContent); }},
  };
  for (const auto& [what, reply] : cases) {
    SCOPED_TRACE(what);
    Guess g;
    reply(g.game);
    EXPECT_TRUE(g.game.shows("Guess who this is:"));
    EXPECT_FALSE(g.boardShows());
    EXPECT_TRUE(g.tiles().empty());
    EXPECT_FALSE(g.game.shows("Report content"));
    // Without a usable reply there is no link to follow, so no download is made.
    EXPECT_TRUE(g.game.made("drawing.jpg").empty());
    // The screen must not trap the player: even with nothing to play, the back key still works.
    g.game.app().key("back");
    EXPECT_EQ(g.game.currentScene(), "scene_menu");
  }
}

// A server that failed (a 5xx, whatever its body) is no answer: the screen says the drawing
// could not be loaded, as when no reply came, and the next entry asks again.
TEST(Guess, AServerErrorSaysTheDrawingCouldNotBeLoaded) {
  // The 503 carries a body that would set up a board with status 200, so the status has to be
  // looked at before the content.
  const std::pair<int, std::string> cases[] = {
      {500, "<html><body>Internal Server Error</body></html>"},
      {503, content("Anna").dump()},
  };
  for (const auto& [status, body] : cases) {
    SCOPED_TRACE(status);
    Guess g;
    g.game.replyText(kContent, status, body);
    EXPECT_TRUE(g.game.shows("The drawing could not be loaded. Please try again from the menu."));
    EXPECT_FALSE(g.boardShows());
    EXPECT_TRUE(g.game.made("drawing.jpg").empty());
  }
}

TEST(Guess, SlotsFollowTheWordsInRowsOfEight) {
  // Words share a row when they fit with the space between: "Abc D" takes 3 + 1 + 1 = 5 places,
  // but "Abcd Efgh" would take 9 and breaks. A word longer than a row is cut, so "Schwarzeng"
  // gives 8 and 2. Hyphens and apostrophes get slots of their own.
  const std::pair<const char*, Texts> cases[] = {
      {"Abcd Efgh", {"####", "####"}},         {"Abc D", {"###_#"}},
      {"Schwarzeng", {"########", "##"}},      {"Obi-Wan Kenobi", {"#######", "######"}},
      {"Conan O'Brien", {"#####", "#######"}},
  };
  for (const auto& [name, rows] : cases) {
    SCOPED_TRACE(name);
    Guess g;
    g.open(name);
    EXPECT_EQ(g.slotRows(), rows);
  }
}

TEST(Guess, TheBoardHoldsThirteenTilesInTwoRowsOfSevenAndTheBombLast) {
  Guess g;
  g.open("Jean-Luc");
  const Texts tiles = g.tiles();
  ASSERT_EQ(tiles.size(), 13u);
  // Eight different characters, the hyphen among them, must be on the board; the other five tiles
  // are fillers.
  for (const char* c : {"J", "E", "A", "N", "-", "L", "U", "C"})
    EXPECT_NE(std::find(tiles.begin(), tiles.end(), c), tiles.end()) << c;
  auto cells = g.named("tile");
  const auto bomb = g.named("bomb");
  ASSERT_EQ(bomb.size(), 1u);
  cells.push_back(bomb[0]);
  // Cell i is in column i % 7 and row i / 7, 45 apart both ways. The bomb, appended as cell 13,
  // comes to column 6 of the second row, the last place of the 14.
  for (std::size_t i = 1; i < cells.size(); ++i) {
    const auto at = cells[i]->contentBounds(), first = cells[0]->contentBounds();
    EXPECT_DOUBLE_EQ(at.x - first.x, static_cast<double>(i % 7) * 45) << i;
    EXPECT_DOUBLE_EQ(at.y - first.y, static_cast<double>(i / 7) * 45) << i;
  }
  // The tiles must start below the last slot, so that neither covers the other.
  EXPECT_GT(cells[0]->contentBounds().y, g.namedAll("slot").back()->contentBounds().bottom());
}

TEST(Guess, ANameWithMoreThanThirteenCharactersShowsThirteenAndBombsPlaceTheRest) {
  Guess g(20);
  g.open("Abcdefg Hijklmnop");
  const Texts tiles = g.tiles();
  ASSERT_EQ(tiles.size(), 13u);
  // The name has 16 different letters for 13 tiles, so there is no room for fillers and each tile
  // must show a letter of the name.
  for (const auto& tile : tiles)
    EXPECT_NE(std::string("ABCDEFGHIJKLMNOP").find(tile), std::string::npos);
  // Three letters have no tile, so the name cannot be finished by tapping alone. Sixteen bombs
  // fill it: the amounts sent run from 19 down to 4.
  for (int i = 0; i < 16; ++i) {
    ASSERT_TRUE(g.game.tapNamed("bomb"));
    g.game.reply(kBomb + std::to_string(19 - i), 200, bombReply(std::to_string(19 - i)));
  }
  EXPECT_TRUE(g.game.shows("You correctly guessed"));
}

TEST(Guess, EveryTileOfALetterPlacesItAndTilesAreNeverUsedUp) {
  // A seed whose filler letters repeat the name's "A", so that two tiles show it.
  platform::Random probe;
  std::uint32_t seed = 1;
  for (;; ++seed) {
    // Tries seeds with the same pool function the test expects the board to use, until "A" comes
    // up at least twice. "Anna" needs only one tile for it, so a second one is a filler.
    probe.seed(seed);
    const play::Characters pool = play::tilePool(play::targetOf("Anna"), probe);
    if (std::count(pool.begin(), pool.end(), "A") >= 2) break;
  }
  Guess g;
  // Must come after the screen has opened and right before the reply that builds the board: a
  // number drawn in between would give other fillers than the probe found.
  services.random->seed(seed);
  g.open("Anna");
  ASSERT_GE(g.game.count("A"), 2u);
  ASSERT_TRUE(g.game.tap("A"));
  ASSERT_TRUE(g.game.tap("N"));
  ASSERT_TRUE(g.game.tap("N"));
  // Both Ns can come from tapping the same tile, as a tile stays after it is used.
  EXPECT_EQ(g.answer(), "ANN_");
  // Taps the second control showing "A", the filler. It has to count as the name's last letter
  // just like the first.
  ASSERT_TRUE(g.game.tap("A", 2));
  EXPECT_TRUE(g.game.shows("You correctly guessed"));
  EXPECT_EQ(g.played("tapSound"), 4u);
}

TEST(Guess, ARightAnswerPlaysTheFanfareAndShowsTheWinLayerInstead) {
  Guess g;
  g.open("Anna");
  g.drawingArrives();
  g.spell("ANNA");
  // The fanfare follows the fourth tap's own sound; the last letter does not lose its tap.
  EXPECT_EQ(g.game.soundsPlayed(),
            (Texts{"tapSound", "tapSound", "tapSound", "tapSound", "fanfareSound"}));
  for (const char* text :
       {"You correctly guessed", "Anna", "You win 20 gold coins!", "OK", "Share"})
    EXPECT_TRUE(g.game.shows(text)) << text;
  EXPECT_FALSE(g.boardShows());
  EXPECT_TRUE(g.tiles().empty());
  EXPECT_TRUE(g.named("placed").empty());
  EXPECT_FALSE(g.game.shows("Report content"));
  auto drawing = g.named("drawing");
  ASSERT_EQ(drawing.size(), 1u);
  // The same drawing, now 100 wide instead of the 180 it has on the board.
  EXPECT_EQ(drawing[0]->contentBounds().width, 100);
  // Winning alone sends nothing, unlike a pass, which is sent as soon as it is chosen.
  EXPECT_TRUE(g.endOfTurn().empty());  // only "OK" ends the turn
}

TEST(Guess, PassShowsTheAnswerAndTheDrawingEvenWhenItArrivesLater) {
  Guess g;
  g.open("Anna");
  ASSERT_TRUE(g.game.tap("Pass"));
  EXPECT_EQ(g.game.soundsPlayed(), Texts{"clickSound"});
  for (const char* text : {"The answer was", "Anna", "You don't win any coins this time", "OK"})
    EXPECT_TRUE(g.game.shows(text)) << text;
  EXPECT_FALSE(g.boardShows());
  EXPECT_TRUE(g.tiles().empty());
  // The layer is complete without the picture, which fills its place when the download that was
  // already open ends.
  EXPECT_TRUE(g.named("drawing").empty());
  g.drawingArrives();
  auto drawing = g.named("drawing");
  ASSERT_EQ(drawing.size(), 1u);
  EXPECT_EQ(drawing[0]->contentBounds().width, 200);
}

TEST(Guess, OkSendsTheEndOfTurnForTheSeatAndGoesToTheMenu) {
  struct Case {
    // The player's seat in the game, which becomes `status` in the body: 2 gives 2, 1 gives 1, and
    // no seat at all counts as 1.
    std::optional<int> iam;
    bool win;
    const char* body;
  } cases[] = {
      {2, false, "gsid=31&meid=1&status=2&started=1&contentitem=0&addcoins=0"},
      {1, false, "gsid=31&meid=1&status=1&started=1&contentitem=0&addcoins=0"},
      {2, true, "gsid=31&meid=1&status=2&started=1&guessright=1&contentitem=81&addcoins=20"},
      {1, true, "gsid=31&meid=1&status=1&started=1&guessright=1&contentitem=81&addcoins=20"},
      {std::nullopt, false, "gsid=31&meid=1&status=1&started=1&contentitem=0&addcoins=0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body);
    Guess g;
    globals.iam = c.iam;
    g.open("Anna");
    if (c.win)
      g.spell("ANNA");
    else
      ASSERT_TRUE(g.game.tap("Pass"));
    // Counted before "OK" so that the sounds of spelling or of "Pass" do not matter: "OK" itself
    // is silent.
    const auto soundsBefore = g.game.soundsPlayed().size();
    ASSERT_TRUE(g.game.tap("OK"));
    EXPECT_EQ(g.game.soundsPlayed().size(), soundsBefore);
    // One for both ways of ending: a pass was already sent by "Pass" and "OK" adds no second,
    // while a win is sent by "OK".
    const auto sent = g.endOfTurn();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].body, c.body);
    EXPECT_EQ(sent[0].headers, *globals.authheads);
    // Marked when the end of turn is sent, without waiting for the server's answer.
    EXPECT_EQ(globals.contentchanged, 1);
    EXPECT_EQ(g.game.currentScene(), "scene_guess");  // until the reply
    json reply = {{"error", false}};
    // The new total comes as text and is stored as the number 120. A pass has no `coins` in its
    // reply, and then the stored count must stay unset rather than become 0.
    if (c.win) reply["coins"] = "120";
    g.game.reply("gamesessions/alertaction", 200, reply);
    EXPECT_EQ(g.game.currentScene(), "scene_menu");
    EXPECT_EQ(globals.coincount, c.win ? std::optional<int>(120) : std::nullopt);
    EXPECT_EQ(globals.updatecoins, c.win ? std::optional<int>(1) : std::nullopt);
  }
}

// An end of turn that got no answer, or a server error, may have ended the turn all the same: it
// is sent once more, and the second answer says what happened. A refusal is not sent again.
TEST(Guess, AnEndOfTurnWithoutAnAnswerIsSentOnceMoreAndTheSecondAnswerCounts) {
  using Answer = std::function<void(TestGame&)>;
  // Each answer handles one open request, so a list of them plays the server's side of the
  // exchange step by step.
  const Answer lost = [](TestGame& t) { t.failRequest("gamesessions/alertaction"); };
  const Answer failed = [](TestGame& t) {
    t.replyText("gamesessions/alertaction", 500, "<html>Internal Server Error</html>");
  };
  const Answer taken = [](TestGame& t) {
    t.reply("gamesessions/alertaction", 200, {{"error", false}, {"coins", "120"}});
  };
  const Answer refused = [](TestGame& t) {
    t.reply("gamesessions/alertaction", 409, {{"error", true}, {"message", "not your turn"}});
  };
  const Answer gone = [](TestGame& t) {
    t.reply("gamesessions/alertaction", 404,
            {{"error", true}, {"message", "no such game session"}});
  };
  struct Case {
    const char* what;
    std::vector<Answer> answers;
    bool ended;
    // The notice unless a case names its own; the cases that end the turn do not look at it.
    const char* notice =
        "Your answer could not be sent. Your turn is still waiting for you on the menu.";
  } cases[] = {
      {"no reply, then the turn's answer", {lost, taken}, true},
      {"a server error, then the turn's answer", {failed, taken}, true},
      {"no reply twice", {lost, lost}, false},
      {"refused", {refused}, false},
      {"the game removed meanwhile",
       {gone},
       false,
       "This game has ended: the other player removed it."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Guess g;
    g.open("Anna");
    g.spell("ANNA");
    ASSERT_TRUE(g.game.tap("OK"));
    // A second tap while the first request is open must not send another: the loop starts by
    // asserting that exactly one was made.
    ASSERT_TRUE(g.game.tap("OK"));
    for (std::size_t i = 0; i < c.answers.size(); ++i) {
      // Answer i is given to request i + 1, and no time passes between them, so the repeat has to
      // go out as soon as the first attempt fails.
      ASSERT_EQ(g.endOfTurn().size(), i + 1);
      // The repeat must be identical, or the server could take it for a different end of turn.
      EXPECT_EQ(g.endOfTurn()[i].body, g.endOfTurn()[0].body);
      c.answers[i](g.game);
    }
    // After the last answer nothing more goes out: two attempts without an answer are the limit,
    // and a refusal or a removed game stops after one.
    EXPECT_EQ(g.endOfTurn().size(), c.answers.size());
    if (c.ended) {
      EXPECT_EQ(g.game.currentScene(), "scene_menu");
      EXPECT_EQ(globals.coincount, 120);
      EXPECT_FALSE(globals.flashtext);
      continue;
    }
    EXPECT_EQ(g.game.currentScene(), "scene_alert");
    EXPECT_EQ(globals.flashtype, "informing");
    EXPECT_EQ(globals.flashtext, c.notice);
    EXPECT_EQ(globals.nextaction, "menu");
    // No coins are credited when the end of turn did not go through, although the name was spelt
    // right.
    EXPECT_FALSE(globals.coincount);
  }
}

TEST(Guess, AWinLeftWithoutOkSendsNothing) {
  Guess g;
  g.open("Anna");
  g.spell("ANNA");
  ASSERT_TRUE(g.game.tapNamed("images/optionsButton.png"));
  EXPECT_EQ(g.game.currentScene(), "scene_menu");
  g.game.goTo("scene_guess");  // the menu offers the turn again: a new puzzle
  EXPECT_FALSE(g.game.shows("You correctly guessed"));
  g.open("Anna");
  // A new puzzle starts empty: the letters spelt before leaving are not kept.
  EXPECT_EQ(g.answer(), "____");
  EXPECT_TRUE(g.endOfTurn().empty());
}

// A pass is final: the end of the turn goes when "Pass" is chosen, so the back key cannot keep
// the turn open to be won. Reopened, the turn shows its pass again (sent again until the server
// answered it), unless the server offers a newer drawing.
TEST(Guess, APassGoesAtOnceAndReopeningShowsThatTheTurnPassed) {
  const char* const kPass = "gsid=31&meid=1&status=2&started=1&contentitem=0&addcoins=0";
  using Answer = std::function<void(TestGame&)>;
  // Leaves the request open, as when the player goes back before the server has answered.
  const Answer none = [](TestGame&) {};
  const Answer taken = [](TestGame& t) {
    t.reply("gamesessions/alertaction", 200, {{"error", false}});
  };
  const Answer lost = [](TestGame& t) { t.failRequest("gamesessions/alertaction"); };
  const Answer sameDrawing = [](TestGame& t) { t.reply(kContent, 200, content("Anna")); };
  const Answer turnOver = [](TestGame& t) {
    t.reply(kContent, 200, {{"error", true}, {"items", json::array()}});
  };
  const Answer noReply = [](TestGame& t) { t.failRequest(kContent); };
  struct Case {
    const char* what;
    Answer firstPass, reopened;
    // A reply lost once costs two sends, as the repeat goes at once, and reopening adds a third
    // because the repeat is still unanswered. Left before the answer, there is one at "Pass" and
    // one on reopening, so 2. Once the server has answered, reopening adds none.
    std::size_t
        sends;  // ends of the turn sent in all: one that got no answer goes once more at once
  } cases[] = {
      {"left before the answer, the drawing offered again", none, sameDrawing, 2},
      {"answered, the turn over on the server", taken, turnOver, 1},
      {"answered, the drawing not loaded", taken, noReply, 1},
      {"lost, the turn over on the server", lost, turnOver, 3},
      {"lost, the drawing offered again", lost, sameDrawing, 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Guess g;
    g.open("Anna");
    ASSERT_TRUE(g.game.tap("Pass"));
    auto sent = g.endOfTurn();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].body, kPass);
    EXPECT_EQ(globals.contentchanged, 1);
    c.firstPass(g.game);
    g.game.app().key("back");
    EXPECT_EQ(g.game.currentScene(), "scene_menu");

    g.game.goTo("scene_guess");
    c.reopened(g.game);
    // This must show even where the reopened screen got an error or no reply at all, so the answer
    // comes from what the game kept of the pass, not from the server.
    EXPECT_TRUE(g.game.shows("The answer was"));
    EXPECT_TRUE(g.game.shows("Anna"));
    EXPECT_FALSE(g.boardShows());
    EXPECT_TRUE(g.tiles().empty());
    sent = g.endOfTurn();
    ASSERT_EQ(sent.size(), c.sends);
    EXPECT_EQ(sent.back().body, kPass);
    // The loop after this answers whatever ends of turn are still open, as the menu comes only
    // once the pass is settled.
    ASSERT_TRUE(g.game.tap("OK"));
    while (g.game.open("gamesessions/alertaction")) taken(g.game);
    EXPECT_EQ(g.game.currentScene(), "scene_menu");
    // "OK" on a reopened pass adds no send of its own.
    EXPECT_EQ(g.endOfTurn().size(), c.sends);
  }
}

TEST(Guess, APassIsForgottenOnceTheServerOffersANewerDrawing) {
  Guess g;
  g.open("Anna");
  ASSERT_TRUE(g.game.tap("Pass"));
  g.game.reply("gamesessions/alertaction", 200, {{"error", false}});
  ASSERT_TRUE(g.game.tap("OK"));
  EXPECT_EQ(g.game.currentScene(), "scene_menu");
  g.game.goTo("scene_guess");  // a later turn of the same game
  json newer = content("Bert");
  // The different id is what makes the drawing newer. It belongs to the same game session, so a
  // pass remembered by session alone would wrongly cover this turn.
  newer["items"][0]["id"] = "82";
  g.game.reply(kContent, 200, newer);
  EXPECT_FALSE(g.game.shows("The answer was"));
  EXPECT_EQ(g.answer(), "____");
  g.game.goTo("scene_menu");
  g.game.goTo("scene_guess");
  g.open("Anna");  // the old drawing: nothing of its pass is left
  // The id is 81 again, the one passed before. An empty board shows that the newer drawing wiped
  // the pass instead of only hiding it.
  EXPECT_EQ(g.answer(), "____");
  EXPECT_EQ(g.endOfTurn().size(), 1u);
}

// Names in any script: a slot and a tile a character as a reader counts them (never a byte),
// fillers from the name's own script, the bomb places whole characters, and the screen tree,
// as F12 and the script's "dump" write it, holds only valid text.
TEST(Guess, ANameInAnyScriptIsSpeltCharacterByCharacter) {
  // `spelt` is what the tiles show: capitals, with accents written apart joined into one
  // character, so both spellings of Zoë give the same tiles. The right-to-left mark opening the
  // last name gets neither slot nor tile.
  struct Case {
    const char* name;
    Texts rows;
    std::vector<std::string> spelt;
  } cases[] = {
      {"Zo\u00eb Salda\u00f1a",
       {"###", "#######"},
       {"Z", "O", "\u00cb", "S", "A", "L", "D", "A", "\u00d1", "A"}},
      {"zoe\u0308 salda\u00f1a",
       {"###", "#######"},  // the accents written apart
       {"Z", "O", "\u00cb", "S", "A", "L", "D", "A", "\u00d1", "A"}},
      {"\u5bae\u5d0e\u99ff", {"###"}, {"\u5bae", "\u5d0e", "\u99ff"}},
      {"\u200f\u05e0\u05d8\u05dc\u05d9 \u05e4\u05d5\u05e8\u05de\u05df",
       {"####", "#####"},
       {"\u05e0", "\u05d8", "\u05dc", "\u05d9", "\u05e4", "\u05d5", "\u05e8", "\u05de", "\u05df"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Guess g;
    g.open(c.name);
    EXPECT_EQ(g.slotRows(), c.rows);
    const Texts tiles = g.tiles();
    ASSERT_EQ(tiles.size(), 13u);
    for (const auto& character : c.spelt)
      EXPECT_NE(std::find(tiles.begin(), tiles.end(), character), tiles.end()) << character;
    for (const auto& tile : tiles) {
      EXPECT_EQ(platform::characters(tile).size(), 1u) << tile;
      // Compares each tile, fillers included, with the script of the name's second character: a
      // Latin filler among Hebrew letters would give the answer away.
      EXPECT_EQ(platform::scriptOf(tile), platform::scriptOf(c.spelt[1])) << tile;
    }
    EXPECT_NO_THROW(g.game.engine().uiTree().dump());
    // The bomb fills the first slot, so the taps below start with the second character.
    ASSERT_TRUE(g.game.tapNamed("bomb"));
    g.game.reply(kBomb + "2", 200, bombReply("2"));
    for (std::size_t i = 1; i < c.spelt.size(); ++i) ASSERT_TRUE(g.game.tap(c.spelt[i])) << i;
    EXPECT_TRUE(g.game.shows("You correctly guessed"));
    // The win layer shows the name as the server wrote it, not the capitals of the tiles.
    EXPECT_TRUE(g.game.shows(c.name));
  }
}

// Whatever the name, the turn can be passed and its "OK" lies on the screen; a name the board
// can hold gets slots clear of the tiles, and its win layer fits too.
TEST(Guess, EveryTurnCanBePassedAndEndedWhateverTheName) {
  std::string cjk;  // 64 bytes' worth
  // The character takes three bytes in UTF-8, so 21 of them make 63 bytes; one more would go past
  // 64.
  for (int i = 0; i < 21; ++i) cjk += "\u99ff";
  struct Case {
    std::string name;
    bool spelt;  // the board holds its slots
  } cases[] = {
      {"Maximilian Alexander Bartholomew Fitzgerald Montgomery-Smythe", true},
      {std::string(64, 'W'), true},
      {"A B C D E F G H I J K L M N O P Q R S T U V W X Y Z A B C D E F", true},
      {cjk, true},
      {std::string(10'000, 'W'), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name.substr(0, 80));
    for (bool win : {false, true}) {
      // A name without slots cannot be spelt, so it can only be passed.
      if (win && !c.spelt) continue;
      // Enough bombs to fill the longest name that gets slots, one bomb for each of its 64
      // characters.
      Guess g(200);
      g.open(c.name);
      ASSERT_TRUE(g.onScreen("Pass"));
      const auto slots = g.namedAll("slot");
      EXPECT_EQ(slots.empty(), !c.spelt);
      EXPECT_EQ(g.game.shows("This name is too long to spell here."), !c.spelt);
      for (auto* slot : slots) {
        EXPECT_TRUE(Guess::onScreen(slot->contentBounds()));
        // The first tile is in the upper row, so a slot ending above it is clear of both rows.
        EXPECT_LT(slot->contentBounds().bottom(), g.named("tile")[0]->contentBounds().y);
      }
      if (win) {
        for (std::size_t i = 0; i < slots.size(); ++i) {
          ASSERT_TRUE(g.game.tapNamed("bomb"));
          // The amount left after bomb i of 200: 199 for the first, 198 for the next.
          const std::string left = std::to_string(199 - i);
          g.game.reply(kBomb + left, 200, bombReply(left));
        }
        ASSERT_TRUE(g.game.shows("You correctly guessed"));
        EXPECT_TRUE(g.onScreen("Share"));
      } else {
        ASSERT_TRUE(g.game.tap("Pass"));
      }
      ASSERT_TRUE(g.onScreen("OK"));
      ASSERT_TRUE(g.game.tap("OK"));
      EXPECT_EQ(g.endOfTurn().size(), 1u);
    }
  }
}

TEST(Guess, AWrongAnswerStaysThreeSecondsIgnoringTapsThenClears) {
  Guess g;
  g.open("Anna");
  g.spell("NNNN");
  EXPECT_EQ(g.answer(), "NNNN");
  ASSERT_TRUE(g.game.tap("A"));
  ASSERT_TRUE(g.game.tapNamed("bomb"));
  EXPECT_EQ(g.answer(), "NNNN");
  // Still the four sounds of spelling: the taps during the wait are dropped altogether, without a
  // sound, a letter or a bomb request.
  EXPECT_EQ(g.played("tapSound"), 4u);
  EXPECT_TRUE(g.game.made(kBomb).empty());
  // The two steps find the exact moment: the letters still stand after 2999 ms and are gone at
  // 3000.
  g.game.advance(2999);
  EXPECT_EQ(g.answer(), "NNNN");
  g.game.advance(1);
  EXPECT_EQ(g.answer(), "____");
  g.spell("A");
  EXPECT_EQ(g.answer(), "A___");
}

// A wrong answer is marked as one: its letters turn red and shake, and come to rest in their
// slots well before they clear.
TEST(Guess, AWrongAnswerTurnsRedAndShakes) {
  Guess g;
  g.open("Anna");
  // Stops one letter short, so that the normal colour and the resting place can be noted before
  // the answer is complete and wrong.
  g.spell("NNN");
  // Looks the letter up anew at each call, because letters are removed when the slots clear and a
  // kept pointer would be left dangling.
  const auto letter = [&] { return dynamic_cast<platform::Text*>(g.named("placed").at(0)); };
  const platform::Color ink = letter()->style().color;
  const double rest = letter()->contentBounds().x;
  g.spell("N");
  for (auto* placed : g.named("placed"))
    EXPECT_NE(dynamic_cast<platform::Text*>(placed)->style().color, ink);
  double furthest = 0;
  // Sampled in steps of 20 ms, as a look at the end alone would find the letter back at rest and
  // miss the shake.
  for (int ms = 0; ms < 600; ms += 20) {
    g.game.advance(20);
    furthest = std::max(furthest, std::abs(letter()->contentBounds().x - rest));
  }
  EXPECT_GT(furthest, 2);
  EXPECT_EQ(letter()->contentBounds().x, rest);
  // With the 600 ms of the loop this makes the full 3000 of the wait, so the shake does not
  // lengthen it.
  g.game.advance(2400);
  EXPECT_EQ(g.answer(), "____");
  g.spell("A");
  // The red belongs to the wrong answer only; a letter placed after it has the normal colour
  // again.
  EXPECT_EQ(letter()->style().color, ink);
}

TEST(Guess, ABombCountsDownAtOnceAndItsLetterFillsTheSlotNextWhenTheReplyArrives) {
  Guess g;
  g.open("Abcd");
  ASSERT_TRUE(g.game.tapNamed("bomb"));
  EXPECT_EQ(g.game.soundsPlayed(), Texts{"tapSound"});
  auto request = g.game.open(kBomb + "2");
  ASSERT_TRUE(request);
  EXPECT_EQ(request->method, "POST");
  EXPECT_FALSE(request->body);
  // The count falls from 3 to 2 on the tap, while the letter waits for the reply.
  EXPECT_EQ(g.shownBy("bombcount"), Texts{"2"});
  EXPECT_EQ(globals.bombcount, 2);
  EXPECT_EQ(g.answer(), "____");

  g.spell("D");
  g.game.reply(kBomb + "2", 200, bombReply("2"));
  // The slot is chosen when the reply comes, not when the bomb was tapped. "D" has taken the first
  // slot by then, so the bomb fills the second with "B".
  EXPECT_EQ(g.answer(), "DB__");  // the right letter of its slot, whatever came before
  // One sound for the bomb and one for "D"; the letter the reply places is silent.
  EXPECT_EQ(g.played("tapSound"), 2u);
}

TEST(Guess, ABombForTheLastMissingLetterWins) {
  Guess g;
  g.open("Abcd");
  g.spell("ABC");
  ASSERT_TRUE(g.game.tapNamed("bomb"));
  g.game.reply(kBomb + "2", 200, bombReply("2"));
  // A letter placed by a bomb finishes the name just as a tapped one does.
  EXPECT_TRUE(g.game.shows("You correctly guessed"));
  EXPECT_EQ(g.played("fanfareSound"), 1u);
}

TEST(Guess, WithoutBombsTheBombOnlyPlaysItsSound) {
  Guess g(0);
  g.open("Abcd");
  ASSERT_TRUE(g.game.tapNamed("bomb"));
  EXPECT_EQ(g.game.soundsPlayed(), Texts{"tapSound"});
  EXPECT_TRUE(g.game.made("inventories").empty());
  // The count stops at 0 and does not go below it.
  EXPECT_EQ(g.shownBy("bombcount"), Texts{"0"});
  EXPECT_EQ(g.answer(), "____");
}

TEST(Guess, ABombThatIsNotConfirmedPlacesNothingAndTheCountStaysDown) {
  // The last case is a success by its status: the confirmation is the amount in the reply, so an
  // empty one places no letter.
  const std::pair<const char*, std::function<void(TestGame&)>> cases[] = {
      {"no reply", [](TestGame& t) { t.failRequest(kBomb + "2"); }},
      {"refused",
       [](TestGame& t) {
         t.reply(kBomb + "2", 403, {{"error", true}});
       }},
      {"empty value", [](TestGame& t) { t.reply(kBomb + "2", 200, bombReply("")); }},
  };
  for (const auto& [what, reply] : cases) {
    SCOPED_TRACE(what);
    Guess g;
    g.open("Abcd");
    ASSERT_TRUE(g.game.tapNamed("bomb"));
    reply(g.game);
    EXPECT_EQ(g.answer(), "____");
    EXPECT_EQ(g.shownBy("bombcount"), Texts{"2"});
    EXPECT_EQ(globals.bombcount, 2);
  }
}

// A bomb whose reply was lost may have been spent on the server: the game reads the inventory
// before it sends another amount, a bomb the server spent places its letter, and one it did not
// spend is back in the count.
TEST(Guess, ABombWhoseReplyWasLostIsSettledByTheInventory) {
  // The game held 3 and sent 2. If the server holds 2, the bomb was spent: its letter is placed
  // and the next sends 1. If it holds 3, nothing was spent and the next sends 2. With 12 it was
  // not spent either, and the next sends 11.
  struct Case {
    const char* what;
    int held;              // what the inventory says the server holds
    const char* answer;    // the board after it
    const char* nextSent;  // the amount the next bomb sends
  } cases[] = {
      {"spent", 2, "A___", "1"},
      {"not spent", 3, "____", "2"},
      {"more than before: bought elsewhere meanwhile", 12, "____", "11"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Guess g;
    g.open("Abcd");
    ASSERT_TRUE(g.game.tapNamed("bomb"));
    g.game.failRequest(kBomb + "2");
    ASSERT_TRUE(g.game.open("inventories/player/1"));
    // A tap meanwhile sends nothing: it waits for the inventory.
    ASSERT_TRUE(g.game.tapNamed("bomb"));
    // Sending now would mean guessing an amount, as the game does not know whether the server has
    // 2 or 3.
    EXPECT_EQ(g.game.made(kBomb).size(), 1u);
    EXPECT_EQ(g.answer(), "____");
    g.game.reply("inventories/player/1", 200,
                 {{"items",
                   {{{"item", {{"name", "coins"}}}, {"value", "40"}},
                    {{"item", {{"name", "bombs"}}}, {"value", std::to_string(c.held)}}}}});
    EXPECT_EQ(g.answer(), c.answer);
    // The inventory reply updates the coins too, not just the bombs.
    EXPECT_EQ(globals.coincount, 40);
    // The tap that waited goes now, with the amount worked out from what the server holds.
    ASSERT_TRUE(g.game.open(kBomb + c.nextSent));
    EXPECT_EQ(g.shownBy("bombcount"), Texts{c.nextSent});
    EXPECT_EQ(g.game.made(kBomb).size(), 2u);
    g.game.reply(kBomb + c.nextSent, 200, bombReply(c.nextSent));
    // The position of the first "_" is the number of letters placed before, and the waiting bomb
    // adds one: "A___" gives 1 + 1 = 2 and "____" gives 0 + 1 = 1.
    EXPECT_EQ(g.named("placed").size(), std::string(c.answer).find('_') + 1);
    // One sound for each tap on the bomb, the waiting one included; sending it later makes no
    // second sound.
    EXPECT_EQ(g.played("tapSound"), 2u);
  }
}

TEST(Guess, AfterALostBombReplyNothingIsSentUntilTheInventoryIsRead) {
  Guess g(5);
  g.open("Abcd");
  ASSERT_TRUE(g.game.tapNamed("bomb"));  // sends 4
  ASSERT_TRUE(g.game.tapNamed("bomb"));  // sends 3
  g.game.failRequest(kBomb + "4");
  // The inventory waits for the other bomb's answer, which would change what it says.
  EXPECT_FALSE(g.game.open("inventories/player/1"));
  g.game.reply(kBomb + "3", 200, bombReply("3"));
  // The answered bomb places its letter without waiting for the lost one to be settled.
  EXPECT_EQ(g.answer(), "A___");
  ASSERT_TRUE(g.game.open("inventories/player/1"));
  g.game.failRequest("inventories/player/1");  // still unknown: the next tap asks again
  // This tap asks for the inventory again and stays waiting; no third bomb request goes out yet.
  ASSERT_TRUE(g.game.tapNamed("bomb"));
  EXPECT_EQ(g.game.made(kBomb).size(), 2u);
  g.game.reply("inventories/player/1", 200,
               {{"items", {{{"item", {{"name", "bombs"}}}, {"value", "3"}}}}});
  // From 5, a held count of 3 means both bombs are gone, so the lost one gets its letter as well,
  // in the next empty slot.
  EXPECT_EQ(g.answer(), "AB__");  // the lost one was spent: the later amount paid for it
  // The tap that waited follows, taking the 3 bombs held to 2.
  ASSERT_TRUE(g.game.open(kBomb + "2"));
}

TEST(Guess, ABombThatArrivesDuringTheWaitIsPlacedOnceTheSlotsClear) {
  Guess g;
  g.open("Abcd");
  ASSERT_TRUE(g.game.tapNamed("bomb"));
  g.spell("DDDD");
  g.game.reply(kBomb + "2", 200, bombReply("2"));
  // The wrong answer fills all four slots, so the bomb's letter has nowhere to go; it is kept
  // until the wait is over and not lost.
  EXPECT_EQ(g.answer(), "DDDD");
  g.game.advance(3000);
  EXPECT_EQ(g.answer(), "A___");
}

TEST(Guess, RepliesAndTimersOfAnEarlierVisitChangeNothing) {
  Guess g;
  g.open("Abcd");
  ASSERT_TRUE(g.game.tapNamed("bomb"));
  g.spell("DDDD");  // the wrong answer's timer is running
  g.game.goTo("scene_menu");
  // Three things of the first visit are still pending when it ends: the picture, the bomb and the
  // wait after the wrong answer. These lines let them all finish while the menu is up.
  g.drawingArrives();
  g.game.reply(kBomb + "2", 200, bombReply("2"));
  g.game.advance(3000);

  g.game.goTo("scene_guess");
  // Leaving with the content request open and coming back makes two open requests for one address,
  // and the first reply goes to the older.
  g.game.goTo("scene_menu");
  g.game.goTo("scene_guess");
  EXPECT_TRUE(g.named("drawing").empty());
  g.open("Wxyz");  // the first of the two open content requests: a visit that has ended
  // The older request belongs to the visit that was left, so its name must not build a board here.
  EXPECT_FALSE(g.boardShows());
  g.open("Abcd");
  EXPECT_EQ(g.answer(), "____");
  EXPECT_TRUE(g.named("drawing").empty());  // until this visit's own download
  g.drawingArrives();
  EXPECT_EQ(g.named("drawing").size(), 1u);
}

TEST(Guess, BoardsSetUpWithinOneSecondAreShuffledAlike) {
  Guess g;
  // With no fillers to draw, a difference between two boards can only come from the shuffling.
  g.open("Abcdefghijklm");  // thirteen distinct letters: no random fillers
  const Texts first = g.tiles();
  g.game.goTo("scene_menu");
  g.game.goTo("scene_guess");
  g.open("Abcdefghijklm");
  EXPECT_EQ(g.tiles(), first);
  g.game.goTo("scene_menu");
  // Moves the clock on by a full second, the only thing that differs from the second board, and
  // the order changes with it.
  g.game.advance(1000);
  g.game.goTo("scene_guess");
  g.open("Abcdefghijklm");
  EXPECT_NE(g.tiles(), first);
}

// "Report content" asks first; each report confirmed is sent, and only one the server took is
// called reported.
TEST(Guess, ReportingAsksFirstAndSaysWhetherTheReportWentThrough) {
  Guess g;
  g.open("Anna");
  const auto reports = [&] { return g.posts("usercontents/report/nuff/81"); };
  ASSERT_TRUE(g.game.tap("Report content"));
  auto alerts = g.game.app().alerts();
  ASSERT_EQ(alerts.size(), 1u);
  EXPECT_EQ(alerts[0].title, "Report this drawing?");
  EXPECT_EQ(alerts[0].buttons, (Texts{"Report", "Cancel"}));
  // Buttons are numbered from 1, so 2 is "Cancel" and 1 is "Report".
  ASSERT_TRUE(g.game.app().answerAlert(2));
  EXPECT_TRUE(reports().empty());

  struct Case {
    const char* name;
    std::function<void()> answer;
    const char* title;
    const char* message;
  } cases[] = {
      {"taken",
       [&] {
         g.game.reply("usercontents/report/nuff/81", 200, {{"error", false}});
       },
       "Content reported",
       "This image has been reported and our moderators will take a look within 24 hours."},
      {"failed", [&] { g.game.failRequest("usercontents/report/nuff/81"); }, "Report not sent",
       "The game server could not be reached. Please try again."},
      {"refused",
       [&] {
         g.game.reply("usercontents/report/nuff/81", 500, {{"error", true}});
       },
       "Report not sent", "The game server could not be reached. Please try again."},
  };
  // The cases share one game, so the number of reports grows from case to case: a report already
  // sent does not stop the next.
  std::size_t sent = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(g.game.tap("Report content"));
    ASSERT_TRUE(g.game.app().answerAlert(1));
    ASSERT_EQ(reports().size(), ++sent);
    EXPECT_FALSE(reports().back().body);
    EXPECT_EQ(reports().back().headers, *globals.authheads);
    c.answer();
    alerts = g.game.app().alerts();
    // Only the result is open: the question has closed with its answer.
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0].title, c.title);
    EXPECT_EQ(alerts[0].message, c.message);
    EXPECT_EQ(alerts[0].buttons, Texts{"OK"});
    // Closes the result, so that the next case starts with no alert open.
    ASSERT_TRUE(g.game.app().answerAlert(1));
  }
  EXPECT_TRUE(g.game.soundsPlayed().empty());
  EXPECT_TRUE(g.boardShows());
}

TEST(Guess, ShareOnTheWinLayerPostsTheDrawingOfThePlayer) {
  Guess g;
  g.open("Anna");
  g.spell("ANNA");
  ASSERT_TRUE(g.game.tap("Share"));
  const auto dialogs = g.game.facebook().callsOf("dialog");
  ASSERT_EQ(dialogs.size(), 1u);
  EXPECT_EQ(dialogs[0].target, "feed");
  const auto& params = dialogs[0].params;
  EXPECT_EQ(params.at("name"), "Someone made me famous!");
  // The caption takes the name as the server sent it, not the capitals that were spelt.
  EXPECT_EQ(params.at("caption"), "This is me as Anna!");
  // "social/" goes in before the file name of the drawing's link: uploads/d/81/drawing.jpg becomes
  // uploads/d/81/social/drawing.jpg.
  EXPECT_EQ(params.at("picture"), globals.baseurl + "uploads/d/81/social/drawing.jpg");
  EXPECT_EQ(params.at("app_id"), globals.FB_App_ID);
  EXPECT_TRUE(g.game.facebook().callsOf("request").empty());
  // Sharing leaves the win layer up, so the turn can still be ended with "OK".
  EXPECT_TRUE(g.game.shows("You correctly guessed"));
}
