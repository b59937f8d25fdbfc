/*
 * Checks how nested records are printed and what a new Globals holds.
 */
#include "globals.h"

#include <gtest/gtest.h>

namespace {

// Keys come out sorted, so n precedes profile. An empty prefix drops the hashes, and anything but
// an object prints nothing.
TEST(Globals, PrintTableIndentsNestedRecordsBetweenBraces) {
  const auto record = nlohmann::json::parse(R"({"args":{"profile":"t1","n":2},"name":"q"})");
  EXPECT_EQ(formatTable(record),
            "### args\n### {\n###    n: 2\n###    profile: t1\n### }\n### name: q\n");
  EXPECT_EQ(formatTable(record["args"], ""), "n: 2\nprofile: t1\n");
  EXPECT_EQ(formatTable(nlohmann::json::array({1, 2})), "");
  EXPECT_EQ(formatTable("text"), "");
}

TEST(Globals, OptionsShareTheHeaderMap) {
  Globals g;
  EXPECT_EQ(g.params.headers, g.authheads);
  EXPECT_FALSE(g.coincount);
  EXPECT_FALSE(g.insession);
}

}  // namespace
