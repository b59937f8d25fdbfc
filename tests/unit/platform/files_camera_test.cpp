#include <gtest/gtest.h>

#include "files_temp_dir.h"
#include "platform/camera.h"

namespace platform {
namespace {

namespace fs = std::filesystem;

void touch(const fs::path& file, int secondsAgo) {
  Files(file.parent_path(), file.parent_path(), file.parent_path())
      .writeAtomic(file.filename().string(), Folder::Documents, "img");
  fs::last_write_time(file, fs::file_time_type::clock::now() - std::chrono::seconds(secondsAgo));
}

TEST(FolderCamera, TakesTheNewestPicture) {
  testing::TempDir dir;
  auto camera = makeFolderCamera(dir.path());
  EXPECT_TRUE(camera->hasCamera());
  EXPECT_FALSE(camera->capture());  // an empty folder gives no photo
  touch(dir.path() / "old.jpg", 60);
  touch(dir.path() / "new.PNG", 10);
  touch(dir.path() / "newest.txt", 1);  // not a picture
  EXPECT_EQ(camera->capture(), dir.path() / "new.PNG");
}

TEST(FolderCamera, NoFolderMeansNoCamera) {
  testing::TempDir dir;
  for (const fs::path& folder : {fs::path(), dir.path() / "absent"}) {
    auto camera = makeFolderCamera(folder);
    EXPECT_FALSE(camera->hasCamera()) << folder;
    EXPECT_FALSE(camera->capture());
  }
}

}  // namespace
}  // namespace platform
