/*
 * Covers what the app keeps between launches: the identity held in globals and mirrored in the
 * "savedata" file, the device token in its own key-value store, and the helpers for base64 and
 * file lookup. The storage tests put state into globals or files_, call the function under test,
 * then look at both sides, since memory and disk have to agree. The base64 tests need no fixture
 * because they depend on their arguments alone.
 */
#include "storage.h"

#include <gmock/gmock.h>

#include "app_fixture.h"

namespace {

using ::testing::MatchesRegex;

class Storage : public AppTest {};

// The result of read is dereferenced unchecked, so savedata must exist before this is called; text
// that is not JSON makes parse throw and fails the test.
nlohmann::json saved(const platform::Files& files) {
  return nlohmann::json::parse(*files.read("savedata", platform::Folder::Documents));
}

TEST_F(Storage, FirstLaunchWritesAFreshIdentifierAndEmptyFbid) {
  restoreLocalIdentity();
  EXPECT_THAT(globals.installid, MatchesRegex("[0-9A-F-]{36}"));
  EXPECT_EQ(globals.fbid, "");
  // Comparing parsed JSON ignores key order and spacing but not extra keys, so a player_id written
  // on first launch would fail here.
  EXPECT_EQ(saved(files_), (nlohmann::json{{"installid", globals.installid}, {"fbid", ""}}));
}

TEST_F(Storage, LaterLaunchKeepsTheStoredIdentity) {
  const std::string stored = R"({"installid":"ABCD","fbid":"1001","player_id":"7"})";
  files_.writeAtomic("savedata", platform::Folder::Documents, stored);
  restoreLocalIdentity();
  EXPECT_EQ(globals.installid, "ABCD");
  EXPECT_EQ(globals.fbid, "1001");
  // This compares the raw text, so a restore that dropped player_id or merely reordered the keys
  // would be caught.
  EXPECT_EQ(*files_.read("savedata", platform::Folder::Documents), stored);
}

TEST_F(Storage, UnusableSavedataStartsAsAFirstRun) {
  // In turn: JSON cut short, an array, a bare string, an empty installid, no installid at all, and
  // an empty file. In the fifth case the stored fbid "5" is discarded too, because an identity
  // without an installid counts as none.
  for (const char* content : {"{\"installid\":\"AB", "[1,2]", "\"text\"", "{\"installid\":\"\"}",
                              "{\"fbid\":\"5\"}", ""}) {
    SCOPED_TRACE(content);
    files_.writeAtomic("savedata", platform::Folder::Documents, content);
    // Without a leftover value here, the check for an empty fbid would pass even if the restore
    // never cleared it.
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
  // One, two and three input bytes give two, one and no padding signs. FF FE FD splits into the
  // six-bit values 63, 63, 59, 61, hence "//79", which also catches bytes widened with their sign.
  // The zero bytes need an explicit length, as a plain literal would end at the first one.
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
  EXPECT_FALSE(fileExists("opponent_7.jpg"));
  files_.writeAtomic("opponent_7.jpg", platform::Folder::Temporary, "jpeg");
  // Written to Temporary and found without naming a folder, so Temporary is the default that
  // callers rely on.
  EXPECT_TRUE(fileExists("opponent_7.jpg"));
  EXPECT_FALSE(fileExists("opponent_7.jpg", platform::Folder::Documents));
  EXPECT_FALSE(fileExists("../docs/kv.json"));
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
  // A second store opened on the same file sees the token only if it has already reached the disk.
  platform::KeyValueStore reopened(files_.dir(platform::Folder::Documents) / "keyvalue.json");
  EXPECT_EQ(reopened.get("device_token"), "tok-1");
}

}  // namespace
