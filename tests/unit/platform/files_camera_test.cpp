#include <gtest/gtest.h>
#include <unistd.h>

#include "files_temp_dir.h"
#include "platform/camera.h"
#include "platform/timers.h"

namespace platform {
namespace {

namespace fs = std::filesystem;

// Makes a picture file of a given age. The time is set after the write, because writing would
// stamp the file with the present.
void touch(const fs::path& file, int secondsAgo) {
  Files(file.parent_path(), file.parent_path(), file.parent_path())
      .writeAtomic(file.filename().string(), Folder::Documents, "img");
  fs::last_write_time(file, fs::file_time_type::clock::now() - std::chrono::seconds(secondsAgo));
}

// What one capture gave once the loop has turned; "(none)" for no photo, "(pending)" when the
// listener had not run by then.
std::string take(Camera& camera, Timers& timers) {
  std::string got = "(pending)";
  camera.capture([&](const std::optional<fs::path>& photo) {
    got = photo ? photo->filename().string() : "(none)";
  });
  // got starts as "(pending)" so that a listener called too early shows up here.
  EXPECT_EQ(got, "(pending)");  // never inside capture itself
  timers.advance(0);
  return got;
}

TEST(FolderCamera, TakesTheNewestPictureOnTheNextTurn) {
  testing::TempDir dir;
  Timers timers(true);
  auto camera = makeFolderCamera(dir.path(), timers);
  EXPECT_TRUE(camera->hasCamera());
  EXPECT_EQ(take(*camera, timers), "(none)");  // an empty folder gives no photo
  touch(dir.path() / "old.jpg", 60);
  // The upper-case ending must count as a picture too. At 10 seconds old this file beats old.jpg
  // at 60.
  touch(dir.path() / "new.PNG", 10);
  touch(dir.path() / "newest.txt", 1);  // not a picture
  EXPECT_EQ(take(*camera, timers), "new.PNG");
}

TEST(FolderCamera, NoFolderMeansNoCamera) {
  testing::TempDir dir;
  Timers timers(true);
  // An empty path and a folder that does not exist are treated alike, and a capture is still
  // answered, with no photo.
  for (const fs::path& folder : {fs::path(), dir.path() / "absent"}) {
    auto camera = makeFolderCamera(folder, timers);
    EXPECT_FALSE(camera->hasCamera()) << folder;
    EXPECT_EQ(take(*camera, timers), "(none)");
  }
}

// What one capture of the window's camera gave, its chooser a real child process: the loop's
// timers turn until the listener has run, as the game's loop would meanwhile.
std::string takeFromWindow(Camera& camera, Timers& timers) {
  std::string got = "(pending)";
  camera.capture(
      [&](const std::optional<fs::path>& photo) { got = photo ? photo->string() : "(none)"; });
  EXPECT_EQ(got, "(pending)");
  for (int i = 0; i < 1000 && got == "(pending)"; ++i) {
    timers.advance(10);
    if (got == "(pending)") usleep(1000);
  }
  return got;
}

TEST(WindowCamera, WithoutItsFolderTheChoosersAnswerIsThePhoto) {
  testing::TempDir dir;
  touch(dir.path() / "chosen.jpg", 1);
  const std::string chosen = (dir.path() / "chosen.jpg").string();
  const struct Case {
    const char* what;
    std::vector<std::string> chooser;
    std::string got;
  } cases[] = {
      {"a picture chosen", {"echo", chosen}, chosen},
      {"cancelled", {"false"}, "(none)"},
      {"a file that is not there", {"echo", chosen + ".gone"}, "(none)"},
      {"a folder", {"echo", dir.path().string()}, "(none)"},
      {"no such program", {"quillora-no-such-chooser"}, "(none)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Timers timers(true);
    auto camera = makeWindowCamera(makeFolderCamera({}, timers), c.chooser, timers);
    EXPECT_TRUE(camera->hasCamera());
    EXPECT_EQ(takeFromWindow(*camera, timers), c.got);
  }
}

TEST(WindowCamera, ItsFolderComesFirstAndWithNeitherItSaysWhatElseServes) {
  testing::TempDir dir;
  touch(dir.path() / "taken.png", 1);
  Timers timers(true);
  auto withFolder = makeWindowCamera(makeFolderCamera(dir.path(), timers), {"false"}, timers);
  EXPECT_EQ(takeFromWindow(*withFolder, timers), (dir.path() / "taken.png").string());

  auto neither = makeWindowCamera(makeFolderCamera({}, timers), {}, timers);
  EXPECT_FALSE(neither->hasCamera());
  // The option kept whole on its line by word joiners (U+2060).
  EXPECT_EQ(neither->withoutCamera(),
            "Drop a picture file on the window, or start Quillora with --\u2060camera-\u2060dir "
            "DIR.");
  EXPECT_EQ(takeFromWindow(*neither, timers), "(none)");
  EXPECT_EQ(makeFolderCamera({}, timers)->withoutCamera(), "");  // the headless game's: unchanged
}

TEST(ScriptedCamera, AnswersCapturesInTheOrderTheyStarted) {
  ScriptedCamera camera;
  std::vector<std::string> got;
  for (int i = 0; i < 2; ++i)
    camera.capture([&got, i](const std::optional<fs::path>& photo) {
      // i is captured by value, so each listener keeps its own number and the order of the answers
      // can be read from got.
      got.push_back(std::to_string(i) + (photo ? ":" + photo->string() : ":none"));
    });
  EXPECT_EQ(camera.started(), 2u);
  EXPECT_TRUE(camera.complete(fs::path("a.jpg")));
  EXPECT_TRUE(camera.complete(std::nullopt));
  // Both captures have been answered, so there is none left to take this photo and got stays at
  // two entries.
  EXPECT_FALSE(camera.complete(fs::path("b.jpg")));
  EXPECT_EQ(got, (std::vector<std::string>{"0:a.jpg", "1:none"}));
  EXPECT_EQ(camera.open(), 0u);
}

}  // namespace
}  // namespace platform
