/*
 * Checks the text form of generated ids, over many random draws for layout and repeats, then with
 * draws pinned to their lowest and highest for exact digits.
 */
#include "storage/uuid.h"

#include <gtest/gtest.h>

#include <set>

namespace {

TEST(Uuid, LayoutHoldsOverManyDraws) {
  std::set<char> variants;
  std::set<std::string> seen;
  for (int i = 0; i < 2000; ++i) {
    const std::string id = getUUID();
    ASSERT_EQ(id.size(), 36u) << id;
    for (std::size_t at : {8u, 13u, 18u, 23u}) ASSERT_EQ(id[at], '-') << id;
    ASSERT_EQ(id[14], '4') << id;
    ASSERT_NE(std::string("89AB").find(id[19]), std::string::npos) << id;
    for (char c : id) {
      if (c != '-') {
        ASSERT_TRUE(std::isdigit(c) || (c >= 'A' && c <= 'F')) << id;
      }
    }
    variants.insert(id[19]);
    seen.insert(id);
  }
  // Two free bits pick this digit, so 2000 draws missing one of the four is practically
  // impossible.
  EXPECT_EQ(variants.size(), 4u);
  EXPECT_EQ(seen.size(), 2000u);
}

TEST(Uuid, ExtremeDrawsKeepEveryDigit) {
  std::vector<std::pair<unsigned, unsigned>> ranges;
  auto lowest = [&](unsigned lo, unsigned hi) {
    ranges.emplace_back(lo, hi);
    return lo;
  };
  EXPECT_EQ(makeUUID(lowest), "00000000-0000-4000-8000-000000000000");
  // The 4095 fills three digits behind the fixed 4; 63 fills six bits under binary 10, so 0x80 +
  // 63 gives BF.
  const std::vector<std::pair<unsigned, unsigned>> order = {
      {0, 65535}, {0, 65535}, {0, 65535}, {0, 4095}, {0, 63},  {0, 255},
      {0, 255},   {0, 255},   {0, 255},   {0, 255},  {0, 255}, {0, 255}};
  EXPECT_EQ(ranges, order);
  EXPECT_EQ(makeUUID([](unsigned, unsigned hi) { return hi; }),
            "FFFFFFFF-FFFF-4FFF-BFFF-FFFFFFFFFFFF");
}

}  // namespace
