/*
 * Scripted play is tested at three depths: parsing alone, a whole script run to its exit code, and
 * lines streamed through pipes with an answer for each. The runs use a headless app whose clock
 * moves only in virtual time, so a wait of seconds costs no real ones and the times can be
 * asserted. Most of them play against one small scene, where a timer swaps two texts at 1000 ms
 * and a button counts taps. Script limits are chosen on either side of that moment: 0.5 s must
 * fail where 2 s must pass.
 */
#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <fstream>

#include "platform/display.h"
#include "platform/script.h"
#include "platform/testing.h"

using namespace platform;

namespace {

// "Later" appears one second after the screen is shown and "Soon gone" goes; "Go" (its button
// named "go") counts its taps.
struct DelayedScene : Scene {
  void create(Group& view, const SceneParams&) override {
    auto go = RectShape::create(0, 0, 100, 40);
    go->setName("go");
    go->addTouchListener([this](const TouchEvent& e) {
      // A touch passes through several phases but counts once, when it ends, so a half-second
      // press adds one just as a quick tap does.
      if (e.phase == TouchPhase::Ended) ++taps;
      return true;
    });
    view.insert(go);
    // The label lies over the button and has no listener of its own. A tap aimed at the text "Go"
    // must still reach the button beneath for the count to rise.
    auto label = view.insert(Text::create("Go"));
    label->setPosition(30, 10);
    // The text is in the tree from the start but hidden. Lookups go by what shows, so waiting for
    // ~"Later" fails before the timer has run even though the object exists.
    later = view.insert(Text::create("Later please"));
    later->setPosition(10, 200);
    later->setVisible(false);
    soon = view.insert(Text::create("Soon gone"));
    soon->setPosition(10, 250);
  }
  void show(Phase phase, const SceneParams&) override {
    // show() comes once per phase, so without this test the timer would be set twice. Both texts
    // change in one callback: once "Soon gone" is gone, "Later please" is sure to be showing.
    if (phase == Phase::Did)
      scenes().engine()->timers().after(1000, [this] {
        later->setVisible(true);
        soon->setVisible(false);
      });
  }
  std::shared_ptr<Text> later, soon;
  int taps = 0;
};

struct ScriptRun : ::testing::Test {
  ScriptRun() {
    // The scene is entered before any script starts, so its one second counts from here and not
    // from the first command.
    app.engine().scenes().add("scene_delayed", [] { return std::make_unique<DelayedScene>(); });
    app.goTo("scene_delayed");
  }
  int taps() {
    // The cast holds because the factory registered under this name makes nothing but
    // DelayedScene.
    return static_cast<DelayedScene*>(app.engine().scenes().scene("scene_delayed"))->taps;
  }
  HeadlessApp app;
};

}  // namespace

TEST_F(ScriptRun, CommandsRunInOrderOnTheVirtualClock) {
  const auto dump = (app.folder() / "tree.json").string();
  const auto picture = app.folder() / "photo.jpg";
  // Four bytes that are no real picture are enough, since the drop only hands on the path. The
  // file must exist, though: a drop of a missing path fails the script.
  std::ofstream(picture) << "jpeg";
  std::vector<std::filesystem::path> dropped;
  app.engine().system().onFileDropped(
      [&](const std::filesystem::path& file) { dropped.push_back(file); });
  std::string error;
  // The order matters. waitgone lasts until 1000 ms, so the count right after it finds "Later"
  // without a wait of its own. The line after quit would fail if it ran, so an exit code of 0 also
  // shows that quit ends the script.
  const int code = app.runScript(
      "# a comment, then a blank line\n\n"
      "tap \"Go\"\n"
      "waitgone \"Soon gone\" 2\n"
      "count ~\"Later\" 1\n"
      "waitfor ~\"Later\" 2\n"
      "tapat 50 20\n"
      "press 50 20 0.5\n"
      "waitfor @\"go\" 1\n"
      "count @\"go\" 1\n"
      "tap @\"go\"\n"
      "drop " +
          picture.string() +
          "\n"
          "dump " +
          dump +
          "\n"
          "quit\n"
          "tap \"never reached\"\n",
      error);
  EXPECT_EQ(code, 0) << error;
  // Tap by text, tapat, press and tap by name make one each; waitfor and count touch nothing.
  EXPECT_EQ(taps(), 4);
  // 1000 ms until "Soon gone" has gone, plus the press held for 500 ms.
  EXPECT_GE(app.engine().timers().nowMs(), 1500);
  EXPECT_EQ(dropped, std::vector<std::filesystem::path>{picture});
  std::ifstream in(dump);
  const std::string tree((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_NE(tree.find("\"Later please\""), std::string::npos);
}

TEST_F(ScriptRun, AFailureNamesItsLineAndText) {
  struct Case {
    const char* script;
    const char* line;
    const char* text;
  };
  const Case cases[] = {
      {"wait 0.1\n\ntap \"Stop\"\n", "script line 3:", "\"Stop\""},
      {"waitfor \"Later\" 0.5\n", "script line 1:", "\"Later\""},    // exact text: it says more
      {"waitfor ~\"Later\" 0.5\n", "script line 1:", "~\"Later\""},  // shown only after 1 s
      {"wait 0\ndrop /no/such/photo.jpg\n", "script line 2:", "/no/such/photo.jpg"},
      {"count \"Go\" 1\ncount \"Go\" 2\n", "script line 2:", "1 show, not 2"},
      {"waitgone \"Soon gone\" 0.5\n", "script line 1:", "\"Soon gone\": still shown"},
      {"tap @\"Go\"\n", "script line 1:", "@\"Go\": nothing of that name"},  // a text, not a name
      {"count @\"go\" 2\n", "script line 1:", "1 show, not 2"},
  };
  for (const Case& c : cases) {
    // Each case gets its own app, because time spent by an earlier script would bring the 1000 ms
    // change nearer and let the 0.5 s waits succeed.
    HeadlessApp app;
    app.engine().scenes().add("scene_delayed", [] { return std::make_unique<DelayedScene>(); });
    app.goTo("scene_delayed");
    std::string error;
    EXPECT_EQ(app.runScript(c.script, error), 1) << c.script;
    EXPECT_NE(error.find(c.line), std::string::npos) << error;
    EXPECT_NE(error.find(c.text), std::string::npos) << error;
  }
}

TEST_F(ScriptRun, NamesFindControlsWithoutATextAndSettleWaitsForSlidesToEnd) {
  bool slid = false;
  // The slide ends at 400 ms, well within the 2 s that settle allows. The later count has a second
  // number, a time limit: it keeps looking until one "Later" shows, which takes the clock to 1000
  // ms.
  app.engine().animator().start(
      400, [](double) {}, [&] { slid = true; });
  std::string error;
  EXPECT_EQ(app.runScript("settle 2\ntap @\"go\"\ncount @\"go\" 1\nwaitfor @\"go\" 1\n"
                          "count ~\"Later\" 1 2\nquit\n",
                          error),
            0)
      << error;
  EXPECT_TRUE(slid);
  EXPECT_GE(app.engine().timers().nowMs(), 1000);  // "Later" shows 1 s in
  EXPECT_EQ(taps(), 1);
}

TEST(ScriptRunFails, OnNamesAndSlidesThatDoNotCome) {
  const std::pair<const char*, const char*> cases[] = {
      {"tap @\"stop\"\n", "@\"stop\": nothing of that name shows"},
      {"settle 0.5\n", "settle: still moving after 0.5"},
      {"count @\"go\" 1 0.5\n", "count @\"go\": 0 show, not 1"},
  };
  for (const auto& [script, message] : cases) {
    HeadlessApp app;
    // The slide lasts 5 s, so settle is sure to run out at 0.5 s. No scene is entered, so no name
    // can be found either.
    app.engine().animator().start(5000, [](double) {});
    std::string error;
    EXPECT_EQ(app.runScript(script, error), 1) << script;
    EXPECT_NE(error.find(message), std::string::npos) << error;
  }
}

// The replies to the game server come at 0.3 s and 0.6 s, the second a failure; the push poll is
// held all along. waitreplies goes on once both listeners have run, and fails while one is missing.
TEST(ScriptRunReplies, WaitRepliesHoldsUntilTheRepliesToAnAddressCame) {
  for (const bool answered : {true, false}) {
    SCOPED_TRACE(answered ? "answered" : "one never answered");
    HeadlessApp app;
    auto& net = app.network();
    std::vector<std::string> heard;
    auto listen = [&](const char* what) {
      return [&heard, what](const Response&) { heard.push_back(what); };
    };
    const RequestId first = net.request("https://h/api/v1/inventories/1", "GET", listen("a"), {});
    const RequestId second = net.request("https://h/api/v1/alerts/1", "GET", listen("b"), {});
    // This address lacks "api/v1/", so the request that is never answered must not hold up
    // waitreplies.
    net.request("https://h/push/poll", "GET", listen("poll"), {});
    app.engine().timers().after(300, [&] { net.complete(first, 200, "{}"); });
    if (answered) app.engine().timers().after(600, [&] { net.fail(second); });
    std::string error;
    const int code = app.runScript("waitreplies \"api/v1/\" 2\nquit\n", error);
    if (answered) {
      EXPECT_EQ(code, 0) << error;
      EXPECT_EQ(heard, (std::vector<std::string>{"a", "b"}));
      // The wait ends soon after the second reply at 600 ms instead of using up its 2 s. That
      // reply is a failure, and it counts as much as a success.
      EXPECT_GE(app.engine().timers().nowMs(), 600);
      EXPECT_LT(app.engine().timers().nowMs(), 1000);
    } else {
      EXPECT_EQ(code, 1);
      EXPECT_NE(error.find("waitreplies \"api/v1/\": 1 still without a reply after 2"),
                std::string::npos)
          << error;
    }
  }
}

// A driver writes lines into the game as it goes and reads one outcome per line.
struct StreamedGame {
  StreamedGame() {
    app.engine().scenes().add("scene_delayed", [] { return std::make_unique<DelayedScene>(); });
    app.goTo("scene_delayed");
    // The test writes to in[1] and the game reads in[0]; the game answers on out[1] and the test
    // reads out[0].
    EXPECT_EQ(pipe(in), 0);
    EXPECT_EQ(pipe(out), 0);
    app.engine().runScriptStream(in[0], out[1]);
  }
  ~StreamedGame() {
    for (int fd : {in[0], in[1], out[0], out[1]})
      if (fd >= 0) close(fd);
  }
  void send(const std::string& lines) {
    ASSERT_EQ(write(in[1], lines.data(), lines.size()), static_cast<ssize_t>(lines.size()));
  }
  void endInput() {
    close(in[1]);
    // Marks the end as closed so that the destructor doesn't close the same number again. The game
    // sees the end of input only once this write end is closed.
    in[1] = -1;
  }
  // The outcomes written once the game has had `ms` of its time.
  std::string run(TimeMs ms) {
    // Time moves in steps of 100 ms, so run(300) gives the game three steps, or fewer if it quits
    // first.
    for (TimeMs t = 0; t < ms && !app.engine().quitting(); t += 100) {
      app.engine().step();
      app.advance(100);
    }
    std::string replies;
    char buffer[1024];
    for (;;) {
      pollfd ready{out[0], POLLIN, 0};
      // A poll with no timeout stops the loop when the pipe is empty; a plain read would block the
      // test for good, as the write end is still open.
      if (poll(&ready, 1, 0) <= 0) break;
      const ssize_t got = read(out[0], buffer, sizeof buffer);
      if (got <= 0) break;
      replies.append(buffer, static_cast<std::size_t>(got));
    }
    return replies;
  }
  int taps() {
    return static_cast<DelayedScene*>(app.engine().scenes().scene("scene_delayed"))->taps;
  }
  HeadlessApp app;
  int in[2] = {-1, -1}, out[2] = {-1, -1};
};

TEST(ScriptStream, EachLineIsAnsweredOnceItHasRunAndTheEndOfInputQuits) {
  StreamedGame game;
  EXPECT_EQ(game.run(300), "");  // nothing to do yet, and nothing is said
  game.send("tap @\"go\"\n# a note\nwaitfor ~\"Later\" 2\n");
  EXPECT_EQ(game.run(300), "script line 1: done\nscript line 2: done\n");  // "Later" at 1 s
  EXPECT_EQ(game.run(1000), "script line 3: done\n");
  game.send("tap \"Go\"");  // the last line may lack its newline
  game.endInput();
  EXPECT_EQ(game.run(300), "script line 4: done\n");
  EXPECT_TRUE(game.app.engine().quitting());
  EXPECT_EQ(game.app.engine().exitCode(), 0);
  EXPECT_EQ(game.taps(), 2);
}

TEST(ScriptStream, AFailedOrBadLineIsAnsweredWithWhyAndQuits) {
  const std::pair<const char*, const char*> cases[] = {
      {"tap \"Stop\"\n", "script line 1: tap \"Stop\": no such text or label shows\n"},
      {"wait 0\njump 1\n", "script line 1: done\nscript line 2: unknown command \"jump\"\n"}};
  for (const auto& [lines, answer] : cases) {
    StreamedGame game;
    game.send(lines);
    // Lines are judged as they come: "wait 0" has run and been answered before "jump" is refused,
    // whereas a whole script with a bad line is refused at once.
    EXPECT_EQ(game.run(300), answer);
    EXPECT_TRUE(game.app.engine().quitting());
    EXPECT_EQ(game.app.engine().exitCode(), 1);
  }
}

TEST(ScriptParse, BadLinesAreRefusedBeforeAnythingRuns) {
  struct Case {
    const char* script;
    const char* expected;
  };
  const Case cases[] = {
      {"wait 1\ntapat 10\n", "script line 2:"},
      {"tap Go\n", "script line 1:"},          // texts are quoted
      {"tap \"Go\n", "script line 1:"},        // unclosed quote
      {"# ok\njump 1 2\n", "script line 2:"},  // unknown command
      {"drag 1 2 3 4 5 6\n", "script line 1:"},
      {"wait 1\ntap @go\n", "script line 2:"},        // names are quoted too
      {"screenshot @\"a.png\"\n", "script line 1:"},  // names are for what is looked for
      {"tap @bomb\n", "script line 1:"},
      // Numbers the runner could not turn into milliseconds or counts.
      {"wait nan\n", "script line 1:"},
      {"wait inf\n", "script line 1:"},
      {"wait 1e300\n", "script line 1:"},
      {"wait -1\n", "script line 1:"},
      {"waitfor \"Go\" 86401\n", "script line 1:"},
      {"press 10 10 1e19\n", "script line 1:"},
      {"count \"Go\" -1\n", "script line 1:"},
      {"count \"Go\" 1.5\n", "script line 1:"},
      {"count \"Go\" 1e19\n", "script line 1:"},
      {"tap \"Go\" 0\n", "script line 1:"},
      {"tap \"Go\" 3e9\n", "script line 1:"},
      {"drag 1 2 3 4 1e9\n", "script line 1:"},
      {"tapat nan 10\n", "script line 1:"},
      {"waitreplies api/v1/\n", "script line 1:"},       // a part of an address, quoted
      {"waitreplies ~\"api/v1/\"\n", "script line 1:"},  // neither ~ nor @
  };
  for (const Case& c : cases) {
    std::vector<ScriptCommand> commands;
    std::string error;
    EXPECT_FALSE(parseScript(c.script, commands, error)) << c.script;
    // rfind from position 0 matches only at the very start, so the message must begin with the
    // line.
    EXPECT_EQ(error.rfind(c.expected, 0), 0u) << error;
  }
  std::vector<ScriptCommand> commands;
  std::string error;
  ASSERT_TRUE(parseScript("waitfor ~\"say \\\"hi\\\"\" 3\ndrag 1 2 3 4\n", commands, error));
  EXPECT_EQ(commands[0].text, "say \"hi\"");
  EXPECT_TRUE(commands[0].contains);
  EXPECT_EQ(commands[0].numbers, (std::vector<double>{3}));
  EXPECT_EQ(commands[1].line, 2);
  // Values at the edge of what is allowed: 86400 passes where 86401 was refused above, a count may
  // be 0, and coordinates may be negative.
  ASSERT_TRUE(parseScript("wait 86400\ncount \"Go\" 0 0\ntap \"Go\" 10000\ntapat -5 1e4\n",
                          commands, error))
      << error;
  // The vector still holds the earlier commands, yet commands[0] is now this one: a parse replaces
  // the list and doesn't add to it.
  ASSERT_TRUE(parseScript("count @\"swatch18\" 1\n", commands, error));
  EXPECT_TRUE(commands[0].named);
  EXPECT_FALSE(commands[0].contains);
  EXPECT_EQ(commands[0].text, "swatch18");
}
