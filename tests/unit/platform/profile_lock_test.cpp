// One game per profile: the lock file in the profile's folder.
#include "platform/profile_lock.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>

#include "files_temp_dir.h"

namespace platform {
namespace {

TEST(ProfileLock, ASecondGameOnTheProfileIsTurnedAwayWithTheFirstOnesProcess) {
  testing::TempDir dir;
  long holder = -1;
  std::string error;
  auto first = ProfileLock::take(dir.path() / "alice", holder, error);
  ASSERT_TRUE(first) << error;
  EXPECT_EQ(error, "");

  // flock() locks belong to an open file, so a second take in this process stands for a
  // second game.
  auto second = ProfileLock::take(dir.path() / "alice", holder, error);
  EXPECT_FALSE(second);
  EXPECT_EQ(error, "");  // not a failure: the profile is open elsewhere
  EXPECT_EQ(holder, static_cast<long>(::getpid()));

  // Another profile is free; and once the first game ends, so is this one.
  EXPECT_TRUE(ProfileLock::take(dir.path() / "bob", holder, error));
  first.reset();
  EXPECT_TRUE(ProfileLock::take(dir.path() / "alice", holder, error));
}

TEST(ProfileLock, ALockFileLeftByAGameThatEndedDoesNotCount) {
  testing::TempDir dir;
  std::filesystem::create_directories(dir.path() / "alice");
  std::ofstream(dir.path() / "alice" / "open.lock") << "99999999\n";  // nobody holds it
  long holder = 0;
  std::string error;
  EXPECT_TRUE(ProfileLock::take(dir.path() / "alice", holder, error)) << error;
}

TEST(ProfileLock, AFolderThatCannotHoldTheLockIsAnError) {
  testing::TempDir dir;
  std::ofstream(dir.path() / "file") << "x";  // a file where the folder should be
  long holder = 0;
  std::string error;
  EXPECT_FALSE(ProfileLock::take(dir.path() / "file", holder, error));
  EXPECT_NE(error.find("cannot open"), std::string::npos) << error;
  EXPECT_EQ(holder, 0);
}

}  // namespace
}  // namespace platform
