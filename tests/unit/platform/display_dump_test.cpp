// The UI tree dump and finding objects by what they show.
#include <gtest/gtest.h>
#include <unistd.h>
#include <fstream>

#include "platform/canvas.h"
#include "platform/testing.h"
#include "platform/ui_tree.h"
#include "platform/widgets.h"

using namespace platform;

TEST(DisplayDump, NodesCarryKindTextAndContentRect) {
  Stage stage;
  auto view = stage.scenes().insert(Group::create());
  view->setPosition(10, 20);
  auto title = view->insert(Text::create("Your Turn"));
  title->setName("title");
  title->setPosition(5, 5);
  const auto tree = dumpTree(stage);
  // The path goes from the stage to its scenes layer, then to the view, then to the title.
  const auto& node = tree["children"][0]["children"][0]["children"][0];
  EXPECT_EQ(node["kind"], "text");
  EXPECT_EQ(node["name"], "title");
  EXPECT_EQ(node["text"], "Your Turn");
  // The rectangle is in content coordinates, not the parent's: 10 + 5 gives 15 and 20 + 5 gives
  // 25.
  EXPECT_EQ(node["rect"]["x"], 15);
  EXPECT_EQ(node["rect"]["y"], 25);
  EXPECT_EQ(node["visible"], true);
}

TEST(DisplayDump, FindsTheFrontmostVisibleMatch) {
  Stage stage;
  // The process id in the name keeps test programs running at the same time out of each other's
  // folders.
  const auto dir =
      std::filesystem::temp_directory_path() / ("quillora_dump_test_" + std::to_string(::getpid()));
  Files files(dir, dir / "docs", dir / "tmp");
  auto hidden = stage.scenes().insert(Text::create("New Game"));
  auto behind = stage.scenes().insert(Text::create("I am waiting for Sam to guess"));
  auto button = stage.scenes().insert(
      Button::create(files, {.width = 100, .height = 40, .label = "New Game"}));
  // Raised first and hidden afterwards, this text would win the search if visibility were not
  // considered.
  hidden->toFront();
  hidden->setVisible(false);
  EXPECT_EQ(findByText(stage, "New Game"), button.get());
  // A search matches the whole text by default; the extra true argument on the next call lets a
  // part of it match.
  EXPECT_EQ(findByText(stage, "waiting for"), nullptr);
  EXPECT_EQ(findByText(stage, "waiting for", true), behind.get());
  button->setVisible(false);
  EXPECT_EQ(findByText(stage, "New Game"), nullptr);
  // The overload with an error code does not throw, so a failed cleanup cannot fail the test.
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
}

// Two tiles of one letter: both are found, frontmost first, and a script can tap the second.
TEST(DisplayDump, FindsEveryMatchAndByName) {
  HeadlessApp app;
  // Three tiles side by side, labelled A, B, A, with squares starting at x 10, 60 and 110. The
  // listener sits on the square and not on the letter, so tapping a letter works because the touch
  // passes through the text to the square beneath it.
  struct Board : Scene {
    void create(Group& view, const SceneParams&) override {
      for (int i = 0; i < 3; ++i) {
        auto tile = view.insert(Group::create());
        tile->setName("tile" + std::to_string(i));
        auto back = tile->insert(RectShape::create(10 + 50 * i, 10, 40, 40));
        back->addTouchListener([this, i](const TouchEvent& e) {
          if (e.phase == TouchPhase::Ended) tapped.push_back(i);
          // Taking the Began as well as the Ended matters: the object that takes the Began is the
          // one that receives the later phases.
          return true;
        });
        tile->insert(Text::create(i == 1 ? "B" : "A"))->setPosition(20 + 50 * i, 20);
      }
    }
    std::vector<int> tapped;
  };
  app.engine().scenes().add("board", [] { return std::make_unique<Board>(); });
  app.goTo("board");
  auto& stage = app.engine().stage();
  const auto as = findAllByText(stage, "A");
  ASSERT_EQ(as.size(), 2u);
  // The two letters stand at x 120 and 20, so a larger x first means tile2 comes before tile0.
  EXPECT_GT(as[0]->x(), as[1]->x());  // the later tile is in front
  EXPECT_EQ(app.count("A"), 2u);
  ASSERT_NE(findByName(stage, "tile1"), nullptr);
  EXPECT_EQ(findByName(stage, "tile7"), nullptr);

  std::string error;
  // The number counts matches from the front, starting at 1: "A" 2 taps tile0 and plain "A" taps
  // tile2. With tile1 tapped by name afterwards, the log reads 0, 2, 1. Asking for a third A fails
  // and adds nothing.
  EXPECT_EQ(app.runScript("tap \"A\" 2\ntap \"A\"\n", error), 0) << error;
  EXPECT_TRUE(app.tapNamed("tile1"));
  EXPECT_FALSE(app.tap("A", 3));
  auto* board = static_cast<Board*>(app.engine().scenes().scene("board"));
  EXPECT_EQ(board->tapped, (std::vector<int>{0, 2, 1}));
}

// A canvas's picture is no child of it, but a script waits for it like any named object; names
// shared by several objects are found frontmost first.
TEST(DisplayDump, FindsByNameEveryMatchAndTheCanvasPicture) {
  Stage stage;
  const auto dir =
      std::filesystem::temp_directory_path() / ("quillora_dump_test_" + std::to_string(::getpid()));
  Files files(dir, dir / "docs", dir / "tmp");
  auto back = stage.scenes().insert(RectShape::create(0, 0, 40, 40));
  auto front = stage.scenes().insert(RectShape::create(50, 0, 40, 40));
  back->setName("swatch");
  front->setName("swatch");
  EXPECT_EQ(findAllByName(stage, "swatch"), (std::vector<DisplayObject*>{front.get(), back.get()}));

  auto canvas = stage.scenes().insert(Canvas::create());
  EXPECT_EQ(findByName(stage, "opponentpicture"), nullptr);
  // No photo.jpg is ever written here, so finding the picture by name must not depend on its file
  // being loaded.
  auto picture = Image::create(files, "photo.jpg", Folder::Temporary, 320, 320);
  picture->setName("opponentpicture");
  picture->setPosition(0, 105);
  canvas->setPicture(picture);
  EXPECT_EQ(findByName(stage, "opponentpicture"), picture.get());
  // The canvas is the third object in the scenes layer, after the two swatches, and the dump lists
  // its picture as if it were a child.
  EXPECT_EQ(dumpTree(stage)["children"][0]["children"][2]["children"][0]["name"],
            "opponentpicture");
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
}

// Texts, labels and names may hold any bytes, UTF-8 or not: the tree is written all the same
// (F12, --dump-ui and the script's "dump" write it this way), each stray byte a U+FFFD, and a
// text of stray bytes is laid out as the U+FFFD a reader would see.
TEST(DisplayDump, BytesThatAreNoUtf8AreWrittenAndDrawnAsReplacementCharacters) {
  HeadlessApp app;
  struct Stray : Scene {
    void create(Group& view, const SceneParams&) override {
      view.insert(Text::create("Zo\xc3 \xff"))->setName("name\xe5");
    }
  };
  app.engine().scenes().add("stray", [] { return std::make_unique<Stray>(); });
  app.goTo("stray");
  const auto file = app.folder() / "tree.json";
  ASSERT_TRUE(app.engine().dumpUi(file));
  std::ifstream in(file);
  const auto tree = nlohmann::json::parse(in);
  const auto& text = tree["children"][0]["children"][0]["children"][0];
  EXPECT_EQ(text["text"], "Zo\ufffd \ufffd");
  EXPECT_EQ(text["name"], "name\ufffd");
  std::string error;
  EXPECT_EQ(app.runScript("dump " + (app.folder() / "again.json").string() + "\n", error), 0)
      << error;
  EXPECT_EQ(Text::create("Zo\xc3 \xff")->width(), Text::create("Zo\ufffd \ufffd")->width());
}
