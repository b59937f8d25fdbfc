/*
 * Exercises what the game keeps on the device: the identity in savedata, the push token in a
 * key-value store and the unsent drawings, along with the Base64 used for sign-in headers. The
 * identity passes through globals: restoreLocalIdentity fills them from savedata or makes a new
 * identity, and saveIdentity writes them back. Unsent drawings are looked up by session and by
 * globals.player_id, so the tests set the player first and switch it to see another player's view.
 */
#include "storage/storage.h"

#include <gmock/gmock.h>

#include <filesystem>
#include <fstream>

#include "app_fixture.h"

namespace {

using ::testing::MatchesRegex;

class Storage : public AppTest {};

// Call it only once savedata exists, because the result of the read is dereferenced unchecked.
// Comparing parsed JSON ignores key order and spacing.
nlohmann::json saved(const platform::Files& files) {
  return nlohmann::json::parse(*files.read("savedata", platform::Folder::Documents));
}

TEST_F(Storage, FirstLaunchWritesAFreshIdentifierAndEmptyFbid) {
  restoreLocalIdentity();
  EXPECT_THAT(globals.installid, MatchesRegex("[0-9A-F-]{36}"));
  EXPECT_EQ(globals.fbid, "");
  EXPECT_EQ(saved(files_), (nlohmann::json{{"installid", globals.installid}, {"fbid", ""}}));
}

TEST_F(Storage, LaterLaunchKeepsTheStoredIdentity) {
  const std::string stored = R"({"installid":"ABCD","fbid":"1001","player_id":"7"})";
  files_.writeAtomic("savedata", platform::Folder::Documents, stored);
  restoreLocalIdentity();
  EXPECT_EQ(globals.installid, "ABCD");
  EXPECT_EQ(globals.fbid, "1001");
  // Compared as raw text: a rewrite from installid and fbid alone would lose the stored player_id.
  EXPECT_EQ(*files_.read("savedata", platform::Folder::Documents), stored);
}

TEST_F(Storage, UnusableSavedataStartsAsAFirstRun) {
  // In turn: cut short, an array, a bare string, an empty identifier, no identifier, an empty
  // file. An fbid without an identifier is not taken over either.
  for (const char* content : {"{\"installid\":\"AB", "[1,2]", "\"text\"", "{\"installid\":\"\"}",
                              "{\"fbid\":\"5\"}", ""}) {
    SCOPED_TRACE(content);
    files_.writeAtomic("savedata", platform::Folder::Documents, content);
    // A leftover value shows that fbid is actively reset rather than just left alone.
    globals.fbid = "stale";
    restoreLocalIdentity();
    EXPECT_EQ(globals.installid.size(), 36u);
    EXPECT_EQ(globals.fbid, "");
    EXPECT_EQ(saved(files_)["installid"], globals.installid);
  }
}

TEST_F(Storage, SignInRewritesSavedataWithAllThreeKeys) {
  globals.player_id = "12";
  globals.installid = "ID";
  globals.fbid = "99";
  ASSERT_TRUE(saveIdentity());
  EXPECT_EQ(saved(files_),
            (nlohmann::json{{"player_id", "12"}, {"installid", "ID"}, {"fbid", "99"}}));
}

TEST(Base64, PaddingAndAlphabet) {
  // Three bytes become four letters and a shorter last group is padded: "foob" gives "Zm9v" for
  // "foo" and "Yg==" for "b". The high bytes check that chars are not treated as negative, and the
  // zero bytes need an explicit length because a plain literal would end at the first.
  const std::pair<std::string, std::string> cases[] = {
      {"", ""},
      {"f", "Zg=="},
      {"fo", "Zm8="},
      {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="},
      {"\xff\xfe\xfd", "//79"},
      {std::string("\0\0", 2), "AAA="},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(encodeBase64(in), out) << in;
}

TEST(Base64, BasicAuthorizationKeepsTheColonWithAnEmptyPassword) {
  EXPECT_EQ(basicAuthorization("user", ""), "Basic dXNlcjo=");
  EXPECT_EQ(basicAuthorization("Aladdin", "open sesame"), "Basic QWxhZGRpbjpvcGVuIHNlc2FtZQ==");
}

TEST_F(Storage, FileExists) {
  // Without a folder the temporary one is searched, which is why the same name is not found in
  // Documents below.
  EXPECT_FALSE(fileExists("opponent_7.jpg"));
  files_.writeAtomic("opponent_7.jpg", platform::Folder::Temporary, "jpeg");
  EXPECT_TRUE(fileExists("opponent_7.jpg"));
  EXPECT_FALSE(fileExists("opponent_7.jpg", platform::Folder::Documents));
  EXPECT_FALSE(fileExists("../docs/kv.json"));
  // A try block rather than EXPECT_THROW, because the message is checked too.
  try {
    fileExists("");
    ADD_FAILURE() << "no stop without a name";
  } catch (const std::invalid_argument& e) {
    EXPECT_STREQ(e.what(), "fileName is missing");
  }
}

TEST_F(Storage, DeviceTokenSurvivesInTheStore) {
  EXPECT_FALSE(readDeviceToken());
  writeDeviceToken("tok-1");
  // A second store opened on the same file sees the token, so the write has reached the disk and
  // not just memory.
  platform::KeyValueStore reopened(files_.dir(platform::Folder::Documents) / "keyvalue.json");
  EXPECT_EQ(reopened.get("device_token"), "tok-1");
}

// The unsent drawings: one file per session of the player's, named by the ids, in "unsent/".
std::vector<platform::Stroke> line(double y) {
  // A drawing of one stroke, where y tells one session's drawing from another's.
  return {{platform::Color::rgb(1, 0, 0), 10, {{100, y}, {120, y}}}};
}
std::vector<std::filesystem::path> unsentFiles(const platform::Files& files) {
  std::vector<std::filesystem::path> found;
  // With an error code, a folder that does not exist yet gives an empty list instead of an
  // exception.
  std::error_code ec;
  for (const auto& entry :
       std::filesystem::directory_iterator(files.dir(platform::Folder::Documents) / "unsent", ec))
    found.push_back(entry.path());
  return found;
}

TEST_F(Storage, AnUnsentDrawingIsKeptPerPlayerAndSession) {
  globals.player_id = "7";
  EXPECT_FALSE(readUnsentDrawing("31"));
  ASSERT_TRUE(writeUnsentDrawing("31", line(200)));
  ASSERT_TRUE(writeUnsentDrawing("32", line(300)));
  ASSERT_EQ(unsentFiles(files_).size(), 2u);
  auto back = readUnsentDrawing("31");
  ASSERT_TRUE(back);
  EXPECT_EQ(back->at(0).points, line(200)[0].points);
  EXPECT_EQ(readUnsentDrawing("32")->at(0).points, line(300)[0].points);

  globals.player_id = "8";  // another player on the same device has none of them
  EXPECT_FALSE(readUnsentDrawing("31"));
  globals.player_id = "7";

  // Sent: gone. Erased to nothing: no file either.
  dropUnsentDrawing("32");
  EXPECT_FALSE(readUnsentDrawing("32"));
  ASSERT_TRUE(writeUnsentDrawing("31", {}));
  EXPECT_FALSE(readUnsentDrawing("31"));
  EXPECT_TRUE(unsentFiles(files_).empty());
}

// A file in a session's place that is not that session's drawing is ignored: another session's
// moved there, one cut short, one far too big.
TEST_F(Storage, AnUnsentDrawingThatIsNotThisSessionsIsIgnored) {
  globals.player_id = "7";
  ASSERT_TRUE(writeUnsentDrawing("31", line(200)));
  ASSERT_TRUE(writeUnsentDrawing("32", line(300)));
  const auto files = unsentFiles(files_);
  ASSERT_EQ(files.size(), 2u);
  // Directory order is unspecified, so it is unknown which session files[0] belongs to. After the
  // copy both files hold the same drawing, and exactly one session may still read it, hence the
  // EXPECT_NE.
  std::filesystem::copy_file(files[0], files[1], std::filesystem::copy_options::overwrite_existing);
  EXPECT_NE(readUnsentDrawing("31").has_value(), readUnsentDrawing("32").has_value());

  std::filesystem::resize_file(files[0], 40);
  std::filesystem::resize_file(files[1], 40);
  EXPECT_FALSE(readUnsentDrawing("31"));
  EXPECT_FALSE(readUnsentDrawing("32"));
  // Grows the file to 64 MiB (64 * 2^20 bytes), while the other one stays at 40 bytes.
  std::filesystem::resize_file(files[0], 64u << 20);
  EXPECT_FALSE(readUnsentDrawing("31"));
  EXPECT_FALSE(readUnsentDrawing("32"));
}

// The sessions list keeps the drawings of the sessions still waiting for one; the rest of the
// player's go, with what a write cut short left, while other players' stay.
TEST_F(Storage, OnlyTheDrawingsOfSessionsStillWaitingAreKept) {
  globals.player_id = "8";
  ASSERT_TRUE(writeUnsentDrawing("31", line(250)));
  const auto others = unsentFiles(files_);
  globals.player_id = "7";
  for (const char* session : {"31", "32", "33"})
    ASSERT_TRUE(writeUnsentDrawing(session, line(200)));
  // The list is collected before the loop starts, so the files added here are not visited
  // themselves. Player 8's only file is skipped.
  for (const auto& file : unsentFiles(files_))
    if (file != others.at(0)) std::ofstream(file.string() + ".part-AB12CD") << "half a drawing";
  // Session 40 has no drawing, and naming it creates none.
  keepUnsentDrawings({"32", "40"});
  EXPECT_FALSE(readUnsentDrawing("31"));
  EXPECT_TRUE(readUnsentDrawing("32"));
  EXPECT_FALSE(readUnsentDrawing("33"));
  globals.player_id = "8";
  EXPECT_TRUE(readUnsentDrawing("31"));
  // Seven files existed before the call: player 8's drawing, three of player 7's and three partial
  // ones. Session 32's and player 8's remain.
  EXPECT_EQ(unsentFiles(files_).size(), 2u);
}

}  // namespace
