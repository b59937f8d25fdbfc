// The UI tree dump and finding objects by what they show.
#include <gtest/gtest.h>
#include <unistd.h>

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
  const auto& node = tree["children"][0]["children"][0]["children"][0];
  EXPECT_EQ(node["kind"], "text");
  EXPECT_EQ(node["name"], "title");
  EXPECT_EQ(node["text"], "Your Turn");
  EXPECT_EQ(node["rect"]["x"], 15);
  EXPECT_EQ(node["rect"]["y"], 25);
  EXPECT_EQ(node["visible"], true);
}

TEST(DisplayDump, FindsTheFrontmostVisibleMatch) {
  Stage stage;
  const auto dir =
      std::filesystem::temp_directory_path() / ("quillora_dump_test_" + std::to_string(::getpid()));
  Files files(dir, dir / "docs", dir / "tmp");
  auto hidden = stage.scenes().insert(Text::create("New Game"));
  auto behind = stage.scenes().insert(Text::create("I am waiting for Sam to guess"));
  auto button = stage.scenes().insert(
      Button::create(files, {.width = 100, .height = 40, .label = "New Game"}));
  hidden->toFront();
  hidden->setVisible(false);
  EXPECT_EQ(findByText(stage, "New Game"), button.get());
  EXPECT_EQ(findByText(stage, "waiting for"), nullptr);
  EXPECT_EQ(findByText(stage, "waiting for", true), behind.get());
  button->setVisible(false);
  EXPECT_EQ(findByText(stage, "New Game"), nullptr);
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
}
