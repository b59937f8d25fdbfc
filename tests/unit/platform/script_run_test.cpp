#include <gtest/gtest.h>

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
      if (e.phase == TouchPhase::Ended) ++taps;
      return true;
    });
    view.insert(go);
    auto label = view.insert(Text::create("Go"));
    label->setPosition(30, 10);
    later = view.insert(Text::create("Later please"));
    later->setPosition(10, 200);
    later->setVisible(false);
    soon = view.insert(Text::create("Soon gone"));
    soon->setPosition(10, 250);
  }
  void show(Phase phase, const SceneParams&) override {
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
    app.engine().scenes().add("scene_delayed", [] { return std::make_unique<DelayedScene>(); });
    app.goTo("scene_delayed");
  }
  int taps() {
    return static_cast<DelayedScene*>(app.engine().scenes().scene("scene_delayed"))->taps;
  }
  HeadlessApp app;
};

}  // namespace

TEST_F(ScriptRun, CommandsRunInOrderOnTheVirtualClock) {
  const auto dump = (app.folder() / "tree.json").string();
  const auto picture = app.folder() / "photo.jpg";
  std::ofstream(picture) << "jpeg";
  std::vector<std::filesystem::path> dropped;
  app.engine().system().onFileDropped(
      [&](const std::filesystem::path& file) { dropped.push_back(file); });
  std::string error;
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
  EXPECT_EQ(taps(), 4);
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
    HeadlessApp app;
    app.engine().scenes().add("scene_delayed", [] { return std::make_unique<DelayedScene>(); });
    app.goTo("scene_delayed");
    std::string error;
    EXPECT_EQ(app.runScript(c.script, error), 1) << c.script;
    EXPECT_NE(error.find(c.line), std::string::npos) << error;
    EXPECT_NE(error.find(c.text), std::string::npos) << error;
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
      {"wait 1\ntap @go\n", "script line 2:"},  // names are quoted too
  };
  for (const Case& c : cases) {
    std::vector<ScriptCommand> commands;
    std::string error;
    EXPECT_FALSE(parseScript(c.script, commands, error)) << c.script;
    EXPECT_EQ(error.rfind(c.expected, 0), 0u) << error;
  }
  std::vector<ScriptCommand> commands;
  std::string error;
  ASSERT_TRUE(parseScript("waitfor ~\"say \\\"hi\\\"\" 3\ndrag 1 2 3 4\n", commands, error));
  EXPECT_EQ(commands[0].text, "say \"hi\"");
  EXPECT_TRUE(commands[0].contains);
  EXPECT_EQ(commands[0].numbers, (std::vector<double>{3}));
  EXPECT_EQ(commands[1].line, 2);
  ASSERT_TRUE(parseScript("count @\"swatch18\" 1\nscreenshot @shot.png\n", commands, error));
  EXPECT_TRUE(commands[0].byName);
  EXPECT_FALSE(commands[0].contains);
  EXPECT_EQ(commands[0].text, "swatch18");
  EXPECT_FALSE(commands[1].byName);  // a file name is only a file name
  EXPECT_EQ(commands[1].text, "@shot.png");
}
