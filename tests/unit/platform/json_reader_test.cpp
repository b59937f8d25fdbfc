// The bounded JSON reader: deep or huge texts are refused before parsing, without a crash, and
// what gets through can be copied and printed safely.
#include "platform/json_reader.h"

#include <gtest/gtest.h>

namespace {

std::string nested(int depth, char open = '[', char close = ']') {
  return std::string(depth, open) + std::string(depth, close);
}

std::string nestedObjects(int depth) {
  std::string text;
  for (int i = 0; i < depth; ++i) text += "{\"a\":";
  return text + "1" + std::string(depth, '}');
}

TEST(JsonReader, RefusesWhatIsNotJsonTooDeepOrTooLarge) {
  const std::string huge = "\"" + std::string(platform::kJsonMaxBytes, 'x') + "\"";
  const struct {
    const char* what;
    std::string text;
  } cases[] = {
      {"empty", ""},
      {"html", "<html>500</html>"},
      {"cut short", R"({"items":[1,2)"},
      {"trailing garbage", R"({"a":1} x)"},
      {"invalid UTF-8", "\"\xff\xfe\""},
      {"100,000 arrays", nested(100000)},
      {"100,000 objects", nestedObjects(100000)},
      {"only opening brackets", std::string(100000, '[')},
      {"one level too deep", nested(platform::kJsonMaxDepth + 1)},
      {"deep inside a reply", R"({"error":false,"items":)" + nested(30000) + "}"},
      {"larger than the limit", huge},
  };
  for (const auto& c : cases) {
    EXPECT_FALSE(platform::readJson(c.text)) << c.what;
    EXPECT_FALSE(platform::readJsonObject(c.text)) << c.what;
  }
}

TEST(JsonReader, ReadsWhatLiesWithinTheLimits) {
  auto deepest = platform::readJson(nested(platform::kJsonMaxDepth));
  ASSERT_TRUE(deepest);
  EXPECT_EQ(deepest->dump(), nested(platform::kJsonMaxDepth));
  // Brackets in strings, escaped quotes among them, are text, not nesting.
  const std::string brackets = R"({"name":"\"[[[[)" + std::string(1000, '[') + R"("})";
  auto reply = platform::readJsonObject(brackets);
  ASSERT_TRUE(reply);
  EXPECT_EQ((*reply)["name"].get<std::string>().size(), 1005u);
  // Limits of a caller's own.
  EXPECT_FALSE(platform::readJson("[[1]]", {.maxDepth = 1}));
  EXPECT_FALSE(platform::readJson("[1, 2]", {.maxBytes = 5}));
  EXPECT_TRUE(platform::readJson("[1,2]", {.maxBytes = 5}));
  // A value that is not an object is JSON, but not an object.
  EXPECT_TRUE(platform::readJson("[1]"));
  EXPECT_FALSE(platform::readJsonObject("[1]"));
}

TEST(JsonReader, StringFieldTakesOnlyStrings) {
  const auto record = nlohmann::json::parse(R"({"s":"x","n":5,"a":[1],"z":null})");
  EXPECT_EQ(platform::stringField(record, "s"), "x");
  for (const char* key : {"n", "a", "z", "missing"})
    EXPECT_EQ(platform::stringField(record, key, "none"), "none") << key;
  EXPECT_EQ(platform::stringField(nlohmann::json::array(), "s", "none"), "none");
}

}  // namespace
