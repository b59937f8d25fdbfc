/*
 * Checks how Files maps a name and a folder kind to a place on disk, and that reading, writing,
 * testing and removing keep to it. The table of names goes through path() first and then through
 * the operations, which must refuse the same names. The other tests write real files in a fresh
 * TempDir, so they share nothing on disk.
 */
#include <gtest/gtest.h>

#include "files_temp_dir.h"

namespace platform {
namespace {

using testing::TempDir;

struct PathCase {
  const char* name;
  bool allowed;
};

class FilesPath : public ::testing::TestWithParam<PathCase> {};

TEST_P(FilesPath, StaysInsideItsFolder) {
  TempDir dir;
  Files files = dir.files();
  auto path = files.path(GetParam().name, Folder::Documents);
  EXPECT_EQ(path.has_value(), GetParam().allowed);
  if (path) {
    // The relation is worked out from the text of the two paths, so the file need not exist. A
    // path outside the folder would start with "..".
    auto inside = path->lexically_relative(files.dir(Folder::Documents));
    EXPECT_NE(*inside.begin(), "..");
  }
  // Every operation refuses what path() refuses.
  if (!GetParam().allowed) {
    EXPECT_FALSE(files.writeAtomic(GetParam().name, Folder::Documents, "x"));
    EXPECT_FALSE(files.read(GetParam().name, Folder::Documents));
    EXPECT_FALSE(files.exists(GetParam().name, Folder::Documents));
  }
}

// What counts is where the name ends up: "a/../b" comes back to b inside the folder, while
// "a/../../b" climbs out. Names that come down to the folder itself, such as "." and "a/..", are
// refused as well.
INSTANTIATE_TEST_SUITE_P(Names, FilesPath,
                         ::testing::Values(PathCase{"savedata", true},
                                           PathCase{"images/x.png", true}, PathCase{"a/./b", true},
                                           PathCase{"a/../b", true}, PathCase{"", false},
                                           PathCase{"../x", false}, PathCase{"/abs", false},
                                           PathCase{"a/../../b", false}, PathCase{"..", false},
                                           PathCase{".", false}, PathCase{"a/..", false}));

TEST(Files, WriteReadExistsRemove) {
  TempDir dir;
  Files files = dir.files();
  EXPECT_FALSE(files.exists("savedata", Folder::Documents));
  ASSERT_TRUE(files.writeAtomic("savedata", Folder::Documents, "one"));
  // The length is given because a plain literal would end at the zero byte and leave only "t". The
  // contents are bytes, not C strings.
  ASSERT_TRUE(files.writeAtomic("savedata", Folder::Documents, std::string("t\0wo", 4)));
  EXPECT_EQ(files.read("savedata", Folder::Documents), std::string("t\0wo", 4));
  // Left to the system to flush, it replaces the file all the same.
  ASSERT_TRUE(files.writeAtomic("savedata", Folder::Documents, "three", Files::Lasting::AppEnd));
  ASSERT_TRUE(files.writeAtomic("savedata", Folder::Documents, "four", Files::Lasting::AppEnd));
  EXPECT_EQ(files.read("savedata", Folder::Documents), "four");
  EXPECT_TRUE(files.exists("savedata", Folder::Documents));
  EXPECT_FALSE(files.exists("savedata", Folder::Temporary));
  // Only the file itself is left: no temporary names beside it.
  EXPECT_EQ(testing::listFiles(files.dir(Folder::Documents)), std::vector<std::string>{"savedata"});
  EXPECT_TRUE(files.remove("savedata", Folder::Documents));
  EXPECT_FALSE(files.read("savedata", Folder::Documents));
}

TEST(Files, WriteMakesSubfoldersAndAFolderIsNotAFile) {
  TempDir dir;
  Files files = dir.files();
  ASSERT_TRUE(files.writeAtomic("pics/a.jpg", Folder::Temporary, "jpg"));
  EXPECT_TRUE(files.exists("pics/a.jpg", Folder::Temporary));
  EXPECT_FALSE(files.exists("pics", Folder::Temporary));
}

TEST(Files, ProfilesLiveUnderTheXdgFolders) {
  TempDir dir;
  ::setenv("XDG_DATA_HOME", (dir.path() / "data").c_str(), 1);
  ::setenv("XDG_CACHE_HOME", (dir.path() / "cache").c_str(), 1);
  // Both profiles are made while the variables are set. The folders checked below stay as they
  // were after the variables are gone, so they are settled here.
  Files alice = Files::forProfile("alice", dir.path() / "res");
  Files bob = Files::forProfile("bob", dir.path() / "res");
  ::unsetenv("XDG_DATA_HOME");
  ::unsetenv("XDG_CACHE_HOME");
  EXPECT_EQ(alice.dir(Folder::Documents), dir.path() / "data/quillora/alice/documents");
  EXPECT_EQ(alice.dir(Folder::Temporary), dir.path() / "cache/quillora/alice/tmp");
  EXPECT_TRUE(std::filesystem::is_directory(alice.dir(Folder::Documents)));
  ASSERT_TRUE(alice.writeAtomic("savedata", Folder::Documents, "a"));
  EXPECT_FALSE(bob.exists("savedata", Folder::Documents));
  // The name becomes a folder in the path, so one that climbs out is refused by throwing.
  EXPECT_THROW(Files::forProfile("../other", dir.path()), std::invalid_argument);
}

}  // namespace
}  // namespace platform
