#include <gtest/gtest.h>

#include "platform/engine.h"

using platform::parseOptions;

TEST(EngineOptions, KnownOptionsAreReadAndTheRestKeptInOrder) {
  std::string error;
  const auto o = parseOptions(
      {"--server", "https://127.0.0.1:8443/", "--profile", "bob", "--scale", "3", "--headless",
       "--simulator", "--fb-user", "bob", "--dump-ui", "ui.json", "--camera-dir", "/tmp/cam"},
      error);
  EXPECT_EQ(error, "");
  EXPECT_EQ(o.profile, "bob");
  EXPECT_EQ(o.scale, 3);
  EXPECT_TRUE(o.headless);
  EXPECT_TRUE(o.simulator);
  EXPECT_EQ(o.dumpUi, "ui.json");
  EXPECT_EQ(o.cameraDir, "/tmp/cam");
  EXPECT_EQ(o.rest,
            (std::vector<std::string>{"--server", "https://127.0.0.1:8443/", "--fb-user", "bob"}));
  const auto d = parseOptions({}, error);
  EXPECT_EQ(d.profile, "default");
  EXPECT_EQ(d.scale, 2);
}

TEST(EngineOptions, BadValuesAreReported) {
  for (const auto& args : std::vector<std::vector<std::string>>{
           {"--scale", "0"}, {"--scale", "2x"}, {"--profile"}, {"--profile", "../x"}}) {
    std::string error;
    parseOptions(args, error);
    EXPECT_FALSE(error.empty()) << args[0];
  }
}
