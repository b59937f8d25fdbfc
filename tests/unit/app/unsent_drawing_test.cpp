// The kept drawing's format: what is written reads back as drawn, a drawing past the bounds keeps
// its oldest part, and bytes that are not a drawing the canvas could have made read as none.
#include "storage/unsent_drawing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>

namespace {

using platform::Color;
using platform::Stroke;

UnsentDrawing sample() {
  return {"7",
          "31",
          {{Color::rgb(1, 0, 0), 10, {{100, 200}, {120.5, 210.25}, {140, 220}}, {0, 16, 33}},
           {Color::rgb(102 / 255.0, 51 / 255.0, 0), 25, {{160, 300}}}}};
}

// The checksum made again over the bytes before it, so a test reaches the checks behind it.
std::string resealed(std::string bytes) {
  const std::uint64_t sum = unsentChecksum(std::string_view(bytes).substr(0, bytes.size() - 8));
  for (int i = 0; i < 8; ++i) bytes[bytes.size() - 8 + i] = static_cast<char>(sum >> (8 * i));
  return bytes;
}

void expectSame(const UnsentDrawing& got, const UnsentDrawing& want) {
  EXPECT_EQ(got.player_id, want.player_id);
  EXPECT_EQ(got.session_id, want.session_id);
  ASSERT_EQ(got.strokes.size(), want.strokes.size());
  for (std::size_t i = 0; i < got.strokes.size(); ++i) {
    EXPECT_EQ(got.strokes[i].color, want.strokes[i].color) << i;
    EXPECT_EQ(got.strokes[i].width, want.strokes[i].width) << i;
    EXPECT_EQ(got.strokes[i].points, want.strokes[i].points) << i;
    EXPECT_EQ(got.strokes[i].times, want.strokes[i].times) << i;
  }
}

TEST(UnsentDrawing, ReadsBackAsDrawn) {
  const auto bytes = encodeUnsentDrawing(sample());
  EXPECT_EQ(bytes.substr(0, 8), std::string("QLUD\x02\0\0\0", 8));
  auto back = decodeUnsentDrawing(bytes);
  ASSERT_TRUE(back);
  expectSame(*back, sample());
  // A file of the release before, which kept no times, reads with none.
  UnsentDrawing untimed = sample();
  untimed.strokes[0].times.clear();
  std::string v1 = encodeUnsentDrawing(untimed);
  v1[4] = 1;
  v1.erase(v1.size() - 8 - 4, 4);  // the second stroke's count of times, then the first's
  v1.erase(8 + 5 + 6 + 4 + 44 + 3 * 8, 4);
  back = decodeUnsentDrawing(resealed(v1));
  ASSERT_TRUE(back);
  expectSame(*back, untimed);
  // An empty drawing is a drawing too.
  auto empty = decodeUnsentDrawing(encodeUnsentDrawing({"7", "31", {}}));
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->strokes.empty());
}

// The oldest strokes are kept, the last of them cut to the points that fit, and it reads back.
TEST(UnsentDrawing, PastTheBoundsKeepsTheOldestPart) {
  UnsentDrawing many{"7", "31", {}};
  const Stroke dot{Color::white(), 5, {{10, 120}}};
  many.strokes.assign(kUnsentMaxStrokes + 5, dot);
  auto back = decodeUnsentDrawing(encodeUnsentDrawing(many));
  ASSERT_TRUE(back);
  EXPECT_EQ(back->strokes.size(), kUnsentMaxStrokes);

  UnsentDrawing oneLong{"7", "31", {dot, dot, dot}};
  oneLong.strokes[1].points.assign(kUnsentMaxPoints, {50, 200});
  const auto bytes = encodeUnsentDrawing(oneLong);
  EXPECT_LE(bytes.size(), unsentMaxBytes());
  back = decodeUnsentDrawing(bytes);
  ASSERT_TRUE(back);
  ASSERT_EQ(back->strokes.size(), 2u);
  EXPECT_EQ(back->strokes[1].points.size(), kUnsentMaxPoints - 1);
}

TEST(UnsentDrawing, WhatNoCanvasMadeReadsAsNone) {
  const std::string good = encodeUnsentDrawing(sample());
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // A drawing as the canvas never makes one, written as the game writes one.
  const std::pair<const char*, std::function<void(UnsentDrawing&)>> drawings[] = {
      {"no player", [](UnsentDrawing& d) { d.player_id.clear(); }},
      {"a session id of 81 bytes", [](UnsentDrawing& d) { d.session_id.assign(81, '3'); }},
      {"a control character in an id", [](UnsentDrawing& d) { d.session_id = "3\n1"; }},
      {"a colour past 1", [](UnsentDrawing& d) { d.strokes[0].color.g = 1.5; }},
      {"a colour that is no number", [nan](UnsentDrawing& d) { d.strokes[1].color.b = nan; }},
      {"no width", [](UnsentDrawing& d) { d.strokes[0].width = 0; }},
      {"a width of 500", [](UnsentDrawing& d) { d.strokes[0].width = 500; }},
      {"a point off the screen",
       [](UnsentDrawing& d) {
         d.strokes[0].points[1] = {5000, 200};
       }},
      {"a point above it",
       [](UnsentDrawing& d) {
         d.strokes[1].points[0] = {10, -1};
       }},
      {"a point that is no number", [nan](UnsentDrawing& d) { d.strokes[0].points[2].x = nan; }},
  };
  for (const auto& [name, spoil] : drawings) {
    SCOPED_TRACE(name);
    UnsentDrawing bad = sample();
    spoil(bad);
    EXPECT_FALSE(decodeUnsentDrawing(encodeUnsentDrawing(bad)));
  }
  // Bytes spoilt after writing.
  auto setU32 = [](std::string bytes, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<char>(v >> (8 * i));
    return resealed(bytes);
  };
  const std::size_t strokesAt = 8 + 5 + 6;  // after the magic, version and both ids
  const std::size_t firstCountAt = strokesAt + 4 + 40;
  const std::pair<const char*, std::string> spoilt[] = {
      {"nothing", ""},
      {"another file", "{\"installid\":\"ABCD\",\"fbid\":\"1001\"}"},
      {"one byte changed",
       [&] {
         std::string b = good;
         b[30] ^= 1;
         return b;
       }()},
      {"two points changed places",  // still a drawing, but not the one written
       [&] {
         std::string b = good;
         const auto first = b.begin() + static_cast<long>(firstCountAt) + 4;
         std::swap_ranges(first, first + 8, first + 8);
         return b;
       }()},
      {"cut short", good.substr(0, good.size() - 13)},
      {"cut short and resealed", resealed(good.substr(0, good.size() - 8))},
      {"a byte more", resealed(good + std::string(1, '\0'))},
      {"another magic", resealed("QLUE" + good.substr(4))},
      {"the next version", setU32(good, 4, 3)},
      {"times going back", setU32(good, firstCountAt + 4 + 3 * 8 + 4 + 4, 40)},
      {"fewer times than points", setU32(good, firstCountAt + 4 + 3 * 8, 2)},
      {"more strokes than it holds", setU32(good, strokesAt, 3)},
      {"a million strokes", setU32(good, strokesAt, 1'000'000)},
      {"a stroke of no points", setU32(good, firstCountAt, 0)},
      {"a stroke of four billion points", setU32(good, firstCountAt, 0xFFFFFFFF)},
      {"past the size bound", std::string(unsentMaxBytes() + 1, 'Q')},
  };
  for (const auto& [name, bytes] : spoilt) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(decodeUnsentDrawing(bytes));
  }
}

}  // namespace
