/*
 * Checks how command-line words become engine options. parseOptions returns the options and
 * reports trouble through the error string, which stays empty when all is well. Words it does not
 * know are passed on for the program to read, so the tests look at both the recognised fields and
 * what is left over.
 */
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
  // An unknown option is kept together with its value and in the original order, although known
  // ones stood between them.
  EXPECT_EQ(o.rest,
            (std::vector<std::string>{"--server", "https://127.0.0.1:8443/", "--fb-user", "bob"}));
  const auto d = parseOptions({}, error);
  EXPECT_EQ(d.profile, "default");
  EXPECT_EQ(d.scale, 2);
}

TEST(EngineOptions, BadValuesAreReported) {
  // A number out of range, a number with trailing text, a missing value, and a name that would
  // lead out of its folder.
  for (const auto& args : std::vector<std::vector<std::string>>{
           {"--scale", "0"}, {"--scale", "2x"}, {"--profile"}, {"--profile", "../x"}}) {
    std::string error;
    parseOptions(args, error);
    EXPECT_FALSE(error.empty()) << args[0];
  }
}

TEST(EngineOptions, TheWindowFitsTheScreenUnlessAScaleIsGiven) {
  std::string error;
  // Place 2 of 3, counted from 1.
  const auto fitted = parseOptions({"--place", "2/3"}, error);
  EXPECT_EQ(error, "");
  EXPECT_TRUE(fitted.fitWindow);
  EXPECT_EQ(fitted.place, 2);
  EXPECT_EQ(fitted.places, 3);
  // Naming a scale turns fitting off, so the window gets the size that was asked for.
  const auto given = parseOptions({"--scale", "1"}, error);
  EXPECT_FALSE(given.fitWindow);
  EXPECT_EQ(given.scale, 1);
  // Programs that build their options keep the scale they set.
  EXPECT_FALSE(platform::EngineOptions{}.fitWindow);
}

TEST(EngineOptions, BadValuesAreNamedWithTheValue) {
  struct Case {
    std::vector<std::string> args;
    std::string error;
  };
  // The expected texts are fragments, looked up within the whole message. A value that was given
  // is quoted back, while a missing one leaves nothing to quote. For --place, "3/2" and "0/2" mark
  // both ends of the rule that the place runs from 1 to the number of places.
  const Case cases[] = {
      {{"--scale", "1.5"}, "--scale needs a whole number from 1 to 8, not \"1.5\""},
      {{"--scale"}, "--scale needs a whole number from 1 to 8"},
      {{"--place", "3/2"}, "not \"3/2\""},
      {{"--place", "0/2"}, "not \"0/2\""},
      {{"--place", "2"}, "not \"2\""},
      {{"--place", "1/x"}, "not \"1/x\""},
      {{"--profile", "a b"}, "--profile must be a plain name"},
      {{"--profile", ".."}, "--profile must be a plain name"},
  };
  for (const Case& c : cases) {
    // The second word is added only when there is one, because the bare "--scale" case has no
    // args[1].
    SCOPED_TRACE(c.args[0] + (c.args.size() > 1 ? " " + c.args[1] : ""));
    std::string error;
    parseOptions(c.args, error);
    EXPECT_NE(error.find(c.error), std::string::npos) << error;
  }
}
