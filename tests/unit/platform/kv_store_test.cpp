/*
 * Checks that stored values survive in the file from one store object to the next, and that an
 * unreadable file counts as an empty store.
 */
#include <gtest/gtest.h>

#include "files_temp_dir.h"

namespace platform {
namespace {

using testing::TempDir;

TEST(KeyValueStore, KeepsValuesAcrossANewStore) {
  TempDir dir;
  auto file = dir.path() / "docs" / "store.json";
  {
    // The inner scope ends this store before the next one opens the same file.
    KeyValueStore store(file);
    EXPECT_FALSE(store.get("device_token"));
    store.set("device_token", "abc");
    store.set("other", "x");
    store.set("other", "y \"quoted\"\n");
    store.set("gone", "1");
    store.erase("gone");
  }
  KeyValueStore again(file);
  EXPECT_EQ(again.get("device_token"), "abc");
  EXPECT_EQ(again.get("other"), "y \"quoted\"\n");
  EXPECT_FALSE(again.get("gone"));
}

TEST(KeyValueStore, AFileThatIsNotJsonReadsAsEmpty) {
  TempDir dir;
  auto file = dir.path() / "store.json";
  ASSERT_TRUE(Files(dir.path(), dir.path(), dir.path())
                  .writeAtomic("store.json", Folder::Documents, "{not json"));
  KeyValueStore store(file);
  EXPECT_FALSE(store.get("device_token"));
  store.set("device_token", "t");
  // A new store reads the value back, so set() has replaced the broken text with a usable file.
  EXPECT_EQ(KeyValueStore(file).get("device_token"), "t");
}

}  // namespace
}  // namespace platform
