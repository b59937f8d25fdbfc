/*
 * Checks how the start-up code reads its options and judges addresses, the certificate file and
 * the settings built from them. The checks for addresses, certificate file and settings return
 * their complaint as text, empty when all is well, while the parser writes its own into a string
 * passed in. The tables therefore hold only a fragment of each expected message, leaving the rest
 * of the wording free to change.
 */
#include "startup/command_line.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {

TEST(CommandLine, HelpWinsWhereverItIs) {
  EXPECT_TRUE(wantsHelp({"--help"}));
  EXPECT_TRUE(wantsHelp({"--profile", "bob", "-h"}));
  EXPECT_TRUE(wantsHelp({"--bogus", "--help"}));
  // Here "help" without dashes is the value of --profile, so it must not count as a request for
  // help.
  EXPECT_FALSE(wantsHelp({"--profile", "help"}));
  EXPECT_NE(std::string(kUsage).find("--fb-user NAME"), std::string::npos);
}

TEST(CommandLine, TheGameTakesItsOwnOptionsAndNamesAnyOther) {
  struct Case {
    std::vector<std::string> rest;
    std::string error;  // part of it; "" for none
    std::string fbUser = "";
    bool signOut = false;
    bool verbose = false;
  };
  const Case cases[] = {
      {{}, ""},
      {{"--server", "https://127.0.0.1:9/", "--ca-file", "c.pem", "--fb-user", "bob"}, "", "bob"},
      {{"--sign-out"}, "", "", true},
      {{"--verbose", "--fb-user", "bob"}, "", "bob", false, true},
      {{"--bogus"}, "unknown option --bogus"},
      {{"--fb-user"}, "--fb-user needs a value"},
      {{"--server", ""}, "--server needs a value"},
      {{"--ca-file"}, "--ca-file needs a value"},
      {{"alice"}, "unexpected argument \"alice\""},
      {{"--sign-out", "--fb-user", "bob"}, "cannot go together"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rest.empty() ? "(none)" : c.rest[0]);
    // Starts non-empty so that a successful parse has to clear it; a parser that wrote only on
    // failure would leave "stale" and fail the empty-error rows.
    std::string error = "stale";
    const GameOptions options = parseGameOptions(c.rest, error);
    if (c.error.empty()) {
      EXPECT_EQ(error, "");
      EXPECT_EQ(options.fbUser, c.fbUser);
      EXPECT_EQ(options.signOut, c.signOut);
      EXPECT_EQ(options.verbose, c.verbose);
    } else {
      EXPECT_NE(error.find(c.error), std::string::npos) << error;
    }
  }
}

TEST(CommandLine, AddressesAreCheckedBeforeAnyRequest) {
  const std::pair<std::string, std::string> cases[] = {
      {"https://127.0.0.1:8443/", ""},
      {"https://game.example/", ""},
      {"https://game.example/quillora/", ""},
      {"https://[::1]:8443/", ""},
      {"http://127.0.0.1:8443/", "not an https:// address"},
      {"htps://127.0.0.1/", "not an https:// address"},
      {"127.0.0.1:8443", "not an https:// address"},
      {"https:///", "no host"},
      {"https://:8443/", "no host"},
      {"https://127.0.0.1:0/", "port"},
      {"https://127.0.0.1:65536/", "port"},
      {"https://127.0.0.1:84a3/", "port"},
      {"https://127.0.0.1:/", "port"},
      {"https://[::1/", "unclosed ["},
      {"https://a b/", "space"},
      {"https://127.0.0.1/?x=1", "query"},
      {"https://me@127.0.0.1/", "user name"},
  };
  for (const auto& [address, why] : cases) {
    SCOPED_TRACE(address);
    const std::string problem = checkAddress(address);
    // An empty fragment needs its own branch: find("") matches at position 0 of any message, so
    // the search below would pass even for a refused address.
    if (why.empty())
      EXPECT_EQ(problem, "");
    else
      EXPECT_NE(problem.find(why), std::string::npos) << problem;
  }
}

TEST(CommandLine, TheExtraCertificateMustBeAReadablePemFile) {
  const auto dir = std::filesystem::path(::testing::TempDir()) / "command-line-ca";
  std::filesystem::create_directories(dir);
  // The stream is a temporary, closed at the end of the statement, so the text is on disk before
  // checkCaFile opens it. The body is a mere stub, yet the file is accepted below.
  std::ofstream(dir / "cert.pem")
      << "-----BEGIN CERTIFICATE-----\nMIIB\n-----END CERTIFICATE-----\n";
  std::ofstream(dir / "notes.txt") << "not a certificate\n";
  EXPECT_EQ(checkCaFile((dir / "cert.pem").string()), "");
  EXPECT_NE(checkCaFile((dir / "notes.txt").string()).find("no PEM certificate"),
            std::string::npos);
  EXPECT_NE(checkCaFile((dir / "missing.pem").string()).find("cannot be read"), std::string::npos);
  EXPECT_NE(checkCaFile(dir.string()).find("cannot be read"), std::string::npos);  // a folder

  // The settings' check names the option or the setting at fault, with the bad value.
  Settings good;
  // Each bad copy below differs from this one in a single setting, so a complaint can only come
  // from that setting.
  good.serverRoot = "https://127.0.0.1:8443/";
  good.graphBase = good.serverRoot + "graph/";
  good.pushBase = good.serverRoot + "push/";
  EXPECT_EQ(checkSettings(good), "");
  Settings badServer = good;
  badServer.serverRoot = "htps://x/";
  EXPECT_NE(checkSettings(badServer).find("--server \"htps://x/\""), std::string::npos);
  Settings badPush = good;
  badPush.pushBase = "push/";
  EXPECT_NE(checkSettings(badPush).find("pushBase"), std::string::npos);
  Settings badCa = good;
  badCa.caFile = (dir / "missing.pem").string();
  EXPECT_NE(checkSettings(badCa).find("--ca-file"), std::string::npos);
}

}  // namespace
