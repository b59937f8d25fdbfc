#include "globals.h"

#include <gtest/gtest.h>

namespace {

TEST(Globals, PrintTableIndentsNestedRecordsBetweenBraces) {
  const auto record = nlohmann::json::parse(R"({"args":{"profile":"t1","n":2},"name":"q"})");
  EXPECT_EQ(formatTable(record),
            "### args\n### {\n###    n: 2\n###    profile: t1\n### }\n### name: q\n");
  EXPECT_EQ(formatTable(record["args"], ""), "n: 2\nprofile: t1\n");
  EXPECT_EQ(formatTable(nlohmann::json::array({1, 2})), "");
  EXPECT_EQ(formatTable("text"), "");
}

TEST(Globals, PaintInstalledTwiceStaysAtEighteenDistinctColoursWithinRange) {
  auto colors = basicColors();
  installExtraColors(colors);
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

TEST(Globals, OptionsShareTheHeaderMap) {
  Globals g;
  EXPECT_EQ(g.params.headers, g.authheads);
  EXPECT_FALSE(g.coincount);
  EXPECT_FALSE(g.insession);
}

}  // namespace
