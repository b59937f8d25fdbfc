// The guess puzzle: the drawing, the board, tiles and bombs, the wait after a wrong answer, the
// pass and win layers, the end of the turn and reports.
#include <cmath>
#include <functional>

#include "picture_bytes.h"
#include "play/guess_board.h"
#include "turn_fixture.h"

using namespace turntest;
using Texts = std::vector<std::string>;

namespace {

const std::string kContent = "usercontents/1/31";
const std::string kDrawing = "uploads/d/81/drawing.jpg";
const std::string kBomb = "inventories/1/5/";

json content(const std::string& name) {
  const json drawing = {{"id", "81"}, {"link", kDrawing}, {"byplayer_id", "7"}};
  return {{"error", false},
          {"items", json::array({drawing})},
          {"answer", json::array({json{{"value", name}}})}};
}

json bombReply(const std::string& value) {
  return {{"error", false}, {"items", {{"item_id", "5"}, {"value", value}}}};
}

class Guess : public TurnGame {
 public:
  explicit Guess(int bombs = 3) {
    globals.bombcount = bombs;
    game.goTo("scene_guess");
  }

  void open(const std::string& name) { game.reply(kContent, 200, content(name)); }
  void drawingArrives() { game.replyText(kDrawing, 200, quillora::testing::jpegBytes(32, 32)); }

  // The answer as shown: each slot's placed character, "_" for an empty slot.
  std::string answer() {
    std::string shown;
    const auto placed = named("placed");
    for (auto* slot : namedAll("slot")) {
      if (slot->visible()) {
        shown += '_';
        continue;
      }
      char c = '?';
      for (auto* letter : placed)
        if (slot->contentBounds().contains(letter->contentBounds().center()))
          c = dynamic_cast<platform::Text*>(letter)->text()[0];
      shown += c;
    }
    return shown;
  }
  // The slots as rows: "#" a slot, "_" an empty place.
  Texts slotRows() {
    Texts rows;
    const auto slots = namedAll("slot");
    if (slots.empty()) return rows;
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
  void spell(const std::string& letters) {
    for (char c : letters) ASSERT_TRUE(game.tap(std::string(1, c))) << c;
  }
  bool boardShows() { return game.shows("Pass"); }
  std::size_t played(const std::string& sound) {
    const auto sounds = game.soundsPlayed();
    return static_cast<std::size_t>(std::count(sounds.begin(), sounds.end(), sound));
  }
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
  const auto button = g.game.app().ui().findNamed("report")->contentBounds().expanded(-2);
  EXPECT_GE(words.y, button.y);
  EXPECT_LE(words.bottom(), button.bottom());
  EXPECT_EQ(g.shownBy("bombcount"), Texts{"3"});
  EXPECT_TRUE(g.named("drawing").empty());

  g.drawingArrives();
  auto drawing = g.named("drawing");
  ASSERT_EQ(drawing.size(), 1u);
  const auto at = drawing[0]->contentBounds();
  EXPECT_EQ(at.width, 180);
  EXPECT_EQ(at.height, 180);
  EXPECT_EQ(at.center().x, 160);
  EXPECT_LT(at.bottom(), 240);
}

TEST(Guess, AContentReplyThatIsNotAFoundDrawingLeavesHeadingAndTopButtonsOnly) {
  json noError = content("Anna");
  noError.erase("error");
  json textError = content("Anna");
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
    EXPECT_TRUE(g.game.made("drawing.jpg").empty());
    g.game.app().key("back");
    EXPECT_EQ(g.game.currentScene(), "scene_menu");
  }
}

TEST(Guess, SlotsFollowTheWordsInRowsOfEight) {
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
  for (const char* c : {"J", "E", "A", "N", "-", "L", "U", "C"})
    EXPECT_NE(std::find(tiles.begin(), tiles.end(), c), tiles.end()) << c;
  auto cells = g.named("tile");
  const auto bomb = g.named("bomb");
  ASSERT_EQ(bomb.size(), 1u);
  cells.push_back(bomb[0]);
  for (std::size_t i = 1; i < cells.size(); ++i) {
    const auto at = cells[i]->contentBounds(), first = cells[0]->contentBounds();
    EXPECT_DOUBLE_EQ(at.x - first.x, static_cast<double>(i % 7) * 45) << i;
    EXPECT_DOUBLE_EQ(at.y - first.y, static_cast<double>(i / 7) * 45) << i;
  }
  EXPECT_GT(cells[0]->contentBounds().y, g.namedAll("slot").back()->contentBounds().bottom());
}

TEST(Guess, ANameWithMoreThanThirteenCharactersShowsThirteenAndBombsPlaceTheRest) {
  Guess g(20);
  g.open("Abcdefg Hijklmnop");
  const Texts tiles = g.tiles();
  ASSERT_EQ(tiles.size(), 13u);
  for (const auto& tile : tiles)
    EXPECT_NE(std::string("ABCDEFGHIJKLMNOP").find(tile), std::string::npos);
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
    probe.seed(seed);
    const std::string pool = play::tilePool("ANNA", probe);
    if (std::count(pool.begin(), pool.end(), 'A') >= 2) break;
  }
  Guess g;
  services.random->seed(seed);
  g.open("Anna");
  ASSERT_GE(g.game.count("A"), 2u);
  ASSERT_TRUE(g.game.tap("A"));
  ASSERT_TRUE(g.game.tap("N"));
  ASSERT_TRUE(g.game.tap("N"));
  EXPECT_EQ(g.answer(), "ANN_");
  ASSERT_TRUE(g.game.tap("A", 2));
  EXPECT_TRUE(g.game.shows("You correctly guessed"));
  EXPECT_EQ(g.played("tapSound"), 4u);
}

TEST(Guess, ARightAnswerPlaysTheFanfareAndShowsTheWinLayerInstead) {
  Guess g;
  g.open("Anna");
  g.drawingArrives();
  g.spell("ANNA");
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
  EXPECT_EQ(drawing[0]->contentBounds().width, 100);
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
  EXPECT_TRUE(g.named("drawing").empty());
  g.drawingArrives();
  auto drawing = g.named("drawing");
  ASSERT_EQ(drawing.size(), 1u);
  EXPECT_EQ(drawing[0]->contentBounds().width, 200);
}

TEST(Guess, OkSendsTheEndOfTurnForTheSeatAndGoesToTheMenu) {
  struct Case {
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
    const auto soundsBefore = g.game.soundsPlayed().size();
    ASSERT_TRUE(g.game.tap("OK"));
    EXPECT_EQ(g.game.soundsPlayed().size(), soundsBefore);
    const auto sent = g.endOfTurn();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].body, c.body);
    EXPECT_EQ(sent[0].headers, *globals.authheads);
    EXPECT_EQ(globals.contentchanged, 1);
    EXPECT_EQ(g.game.currentScene(), "scene_guess");  // until the reply
    json reply = {{"error", false}};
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
  struct Case {
    const char* what;
    std::vector<Answer> answers;
    bool ended;
  } cases[] = {
      {"no reply, then the turn's answer", {lost, taken}, true},
      {"a server error, then the turn's answer", {failed, taken}, true},
      {"no reply twice", {lost, lost}, false},
      {"refused", {refused}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Guess g;
    g.open("Anna");
    g.spell("ANNA");
    ASSERT_TRUE(g.game.tap("OK"));
    ASSERT_TRUE(g.game.tap("OK"));
    for (std::size_t i = 0; i < c.answers.size(); ++i) {
      ASSERT_EQ(g.endOfTurn().size(), i + 1);
      EXPECT_EQ(g.endOfTurn()[i].body, g.endOfTurn()[0].body);
      c.answers[i](g.game);
    }
    EXPECT_EQ(g.endOfTurn().size(), c.answers.size());
    if (c.ended) {
      EXPECT_EQ(g.game.currentScene(), "scene_menu");
      EXPECT_EQ(globals.coincount, 120);
      EXPECT_FALSE(globals.flashtext);
      continue;
    }
    EXPECT_EQ(g.game.currentScene(), "scene_alert");
    EXPECT_EQ(globals.flashtype, "informing");
    EXPECT_EQ(globals.flashtext,
              "Your answer could not be sent. Your turn is still waiting for you on the menu.");
    EXPECT_EQ(globals.nextaction, "menu");
    EXPECT_FALSE(globals.coincount);
  }
}

TEST(Guess, AResultLayerLeftWithoutOkSendsNothing) {
  Guess g;
  g.open("Anna");
  ASSERT_TRUE(g.game.tap("Pass"));
  ASSERT_TRUE(g.game.tapNamed("images/optionsButton.png"));
  EXPECT_EQ(g.game.currentScene(), "scene_menu");
  g.game.goTo("scene_guess");  // the menu offers the turn again: a new puzzle
  EXPECT_FALSE(g.game.shows("The answer was"));
  g.open("Anna");
  EXPECT_EQ(g.answer(), "____");
  EXPECT_TRUE(g.endOfTurn().empty());
}

TEST(Guess, AWrongAnswerStaysThreeSecondsIgnoringTapsThenClears) {
  Guess g;
  g.open("Anna");
  g.spell("NNNN");
  EXPECT_EQ(g.answer(), "NNNN");
  ASSERT_TRUE(g.game.tap("A"));
  ASSERT_TRUE(g.game.tapNamed("bomb"));
  EXPECT_EQ(g.answer(), "NNNN");
  EXPECT_EQ(g.played("tapSound"), 4u);
  EXPECT_TRUE(g.game.made(kBomb).empty());
  g.game.advance(2999);
  EXPECT_EQ(g.answer(), "NNNN");
  g.game.advance(1);
  EXPECT_EQ(g.answer(), "____");
  g.spell("A");
  EXPECT_EQ(g.answer(), "A___");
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
  EXPECT_EQ(g.shownBy("bombcount"), Texts{"2"});
  EXPECT_EQ(globals.bombcount, 2);
  EXPECT_EQ(g.answer(), "____");

  g.spell("D");
  g.game.reply(kBomb + "2", 200, bombReply("2"));
  EXPECT_EQ(g.answer(), "DB__");  // the right letter of its slot, whatever came before
  EXPECT_EQ(g.played("tapSound"), 2u);
}

TEST(Guess, ABombForTheLastMissingLetterWins) {
  Guess g;
  g.open("Abcd");
  g.spell("ABC");
  ASSERT_TRUE(g.game.tapNamed("bomb"));
  g.game.reply(kBomb + "2", 200, bombReply("2"));
  EXPECT_TRUE(g.game.shows("You correctly guessed"));
  EXPECT_EQ(g.played("fanfareSound"), 1u);
}

TEST(Guess, WithoutBombsTheBombOnlyPlaysItsSound) {
  Guess g(0);
  g.open("Abcd");
  ASSERT_TRUE(g.game.tapNamed("bomb"));
  EXPECT_EQ(g.game.soundsPlayed(), Texts{"tapSound"});
  EXPECT_TRUE(g.game.made("inventories").empty());
  EXPECT_EQ(g.shownBy("bombcount"), Texts{"0"});
  EXPECT_EQ(g.answer(), "____");
}

TEST(Guess, ABombThatIsNotConfirmedPlacesNothingAndTheCountStaysDown) {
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

TEST(Guess, ABombThatArrivesDuringTheWaitIsPlacedOnceTheSlotsClear) {
  Guess g;
  g.open("Abcd");
  ASSERT_TRUE(g.game.tapNamed("bomb"));
  g.spell("DDDD");
  g.game.reply(kBomb + "2", 200, bombReply("2"));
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
  g.drawingArrives();
  g.game.reply(kBomb + "2", 200, bombReply("2"));
  g.game.advance(3000);

  g.game.goTo("scene_guess");
  g.game.goTo("scene_menu");
  g.game.goTo("scene_guess");
  EXPECT_TRUE(g.named("drawing").empty());
  g.open("Wxyz");  // the first of the two open content requests: a visit that has ended
  EXPECT_FALSE(g.boardShows());
  g.open("Abcd");
  EXPECT_EQ(g.answer(), "____");
  EXPECT_TRUE(g.named("drawing").empty());  // until this visit's own download
  g.drawingArrives();
  EXPECT_EQ(g.named("drawing").size(), 1u);
}

TEST(Guess, BoardsSetUpWithinOneSecondAreShuffledAlike) {
  Guess g;
  g.open("Abcdefghijklm");  // thirteen distinct letters: no random fillers
  const Texts first = g.tiles();
  g.game.goTo("scene_menu");
  g.game.goTo("scene_guess");
  g.open("Abcdefghijklm");
  EXPECT_EQ(g.tiles(), first);
  g.game.goTo("scene_menu");
  g.game.advance(1000);
  g.game.goTo("scene_guess");
  g.open("Abcdefghijklm");
  EXPECT_NE(g.tiles(), first);
}

TEST(Guess, ReportingTwiceSendsTwoReportsAndShowsTwoAlerts) {
  Guess g;
  g.open("Anna");
  ASSERT_TRUE(g.game.tap("Report content"));
  ASSERT_TRUE(g.game.tap("Report content"));
  const auto reports = g.posts("usercontents/report/nuff/81");
  ASSERT_EQ(reports.size(), 2u);
  EXPECT_FALSE(reports[0].body);
  EXPECT_EQ(reports[0].headers, *globals.authheads);
  EXPECT_TRUE(g.game.soundsPlayed().empty());
  g.game.reply("usercontents/report/nuff/81", 200, {{"error", false}});
  g.game.failRequest("usercontents/report/nuff/81");  // confirmed all the same
  const auto alerts = g.game.app().alerts();
  ASSERT_EQ(alerts.size(), 2u);
  for (const auto& alert : alerts) {
    EXPECT_EQ(alert.title, "Content reported");
    EXPECT_EQ(alert.message,
              "This image has been reported and our moderators will take a look within 24 hours.");
    EXPECT_EQ(alert.buttons, Texts{"OK"});
  }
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
  EXPECT_EQ(params.at("caption"), "This is me as Anna!");
  EXPECT_EQ(params.at("picture"), globals.baseurl + "uploads/d/81/social/drawing.jpg");
  EXPECT_EQ(params.at("app_id"), globals.FB_App_ID);
  EXPECT_TRUE(g.game.facebook().callsOf("request").empty());
  EXPECT_TRUE(g.game.shows("You correctly guessed"));
}
