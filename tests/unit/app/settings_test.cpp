/*
 * Checks how makeSettings combines the built-in JSON, an overrides JSON and the launch arguments.
 * An override or a --server argument replaces the built-in server root, and the graph and push
 * addresses are derived from whichever root results unless they are set themselves. Unusable input
 * must throw, and the table behind loadSettings must name a server, a user and a push app.
 */
#include "startup/settings.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

const char* const kBuiltIn = R"({"serverRoot":"https://a.example/","apiUser":"u",
  "apiPassword":"p","graphBase":"","pushBase":"","pushAppId":"app"})";

TEST(Settings, StandInsFollowTheServerUnlessSetOtherwise) {
  // The second case gives the server without a closing slash: it gains one before "graph/" and
  // "push/" are appended.
  struct Case {
    std::string overrides;
    std::vector<std::string> args;
    std::string root, graph, push;
  } cases[] = {
      {"", {}, "https://a.example/", "https://a.example/graph/", "https://a.example/push/"},
      {"",
       {"--headless", "--server", "https://127.0.0.1:9000"},
       "https://127.0.0.1:9000/",
       "https://127.0.0.1:9000/graph/",
       "https://127.0.0.1:9000/push/"},
      {R"({"graphBase":"https://g.example/"})",
       {"--server", "https://127.0.0.1:9000/"},
       "https://127.0.0.1:9000/",
       "https://g.example/",
       "https://127.0.0.1:9000/push/"},
      {R"({"serverRoot":"https://b.example/","pushBase":""})",
       {},
       "https://b.example/",
       "https://b.example/graph/",
       "https://b.example/push/"},
  };
  for (const auto& c : cases) {
    auto s = makeSettings(kBuiltIn, c.overrides, c.args);
    EXPECT_EQ(s.serverRoot, c.root);
    EXPECT_EQ(s.graphBase, c.graph);
    EXPECT_EQ(s.pushBase, c.push);
    EXPECT_EQ(s.apiPassword, "p");
  }
}

TEST(Settings, CaFileAndBadInput) {
  EXPECT_EQ(makeSettings(kBuiltIn, "", {"--ca-file", "/tmp/ca.pem"}).caFile, "/tmp/ca.pem");
  // An array is valid JSON but not an object, so it is refused like the cut-off "{" below.
  EXPECT_THROW(makeSettings(kBuiltIn, "[1]", {}), std::runtime_error);
  EXPECT_THROW(makeSettings(kBuiltIn, "{", {}), std::runtime_error);
  EXPECT_THROW(makeSettings(kBuiltIn, "", {"--server"}), std::runtime_error);
}

TEST(Settings, TheBuiltInTableLoads) {
  auto s = loadSettings({});
  EXPECT_FALSE(s.serverRoot.empty());
  EXPECT_FALSE(s.apiUser.empty());
  EXPECT_FALSE(s.pushAppId.empty());
}

}  // namespace
