// The photo screen: the current picture, keeping it, a new photo from the camera or dropped on
// the window (saved, shown, uploaded), the photos that change nothing, and its ways out.
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>

#include "platform/render.h"
#include "test_game.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using platform::RecordedRequest;

// Scenes the tests merely need to arrive at: currentScene() gives the name they were registered
// under, and being empty they send no requests of their own.
class Blank : public platform::Scene {};

// Binary mode keeps every byte as it is on disk, which the search for the saved file inside the
// upload body depends on. A file that cannot be opened reads as an empty string, so callers check
// the size or the content.
std::string readAll(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// A 400 x 300 JPEG, as a camera might give.
std::string jpegBytes(const fs::path& dir) {
  // The source is deliberately not square, so the 640 x 640 expected of a saved photo cannot
  // simply be the size that came in.
  auto picture = platform::Group::create();
  picture->insert(platform::RectShape::create(0, 0, 400, 300))
      ->setFillColor(platform::Color::rgb(0.8, 0.3, 0.2));
  // Each call overwrites the same camera.jpg. Callers get the bytes rather than the path, so they
  // can send them as a download's reply, store them under another name or cut them short.
  const fs::path file = dir / "camera.jpg";
  platform::capture(*picture, file, 1);
  return readAll(file);
}

// Photo names vary from one save to the next, so tests check their shape instead. The whole name
// must match: "12fn345" passes, while "12fn345.jpg" and "helloCopy.png" do not.
bool isPhotoName(const std::string& name) {
  return std::regex_match(name, std::regex("[0-9]{1,3}fn[0-9]{1,4}"));
}

// A signed-in player "1" looking at the photo screen, with the download of their current picture
// still waiting for its reply. Each test answers that download, fails it or leaves it open, then
// drives the camera, the window drop and the upload through the helpers here.
class PhotoGame {
 public:
  PhotoGame() {
    // The scenes must be registered before the tests move to them; they replace the real screens,
    // so whatever is requested or shown comes from the photo screen.
    for (const char* name : {"scene_player", "scene_sharemenu", "scene_other"})
      game.engine().scenes().add(name, [] { return std::make_unique<Blank>(); });
    // The image has to be known before the screen is entered, because building the screen starts
    // the download from this path.
    game.signedIn({{"image", "uploads/1/me.jpg"}});
    game.goTo("scene_photo");
  }

  // A picture file of the player's, outside the game's folders.
  fs::path file(const std::string& name, const std::string& content) {
    const fs::path path = game.app().folder() / name;
    // The stream is a temporary, closed and flushed at the end of this statement, so the file is
    // complete when its path is handed to the camera or dropped.
    std::ofstream(path, std::ios::binary) << content;
    return path;
  }
  fs::path goodPhoto() { return file("holiday.jpg", jpegBytes(game.app().folder())); }

  void currentPictureArrives() {
    game.replyText("uploads/1/me.jpg", 200, jpegBytes(game.app().folder()));
  }
  // The camera's answer to the one capture "Take new picture" starts.
  void takeNewPicture(const std::optional<fs::path>& photo) {
    // A failed ASSERT ends this helper alone and not the test that called it; the failure is still
    // recorded, but the test's later checks run as well.
    ASSERT_TRUE(game.tap("Take new picture"));
    game.advance(0);
    ASSERT_TRUE(game.camera().complete(photo));
    game.advance(0);
  }

  // The pictures the screen shows: file name and size.
  std::vector<std::string> pictures() {
    // This walks the view of the photo scene, so the view must exist: a test that removed it
    // cannot call this until the scene has been built again.
    std::vector<std::string> shown;
    collect(game.engine().scenes().scene("scene_photo")->view(), shown);
    return shown;
  }
  std::vector<std::string> temporaryFiles() {
    std::vector<std::string> names;
    for (const auto& entry :
         fs::directory_iterator(services.files->dir(platform::Folder::Temporary)))
      names.push_back(entry.path().filename().string());
    // Directory order is unspecified. Once sorted, a saved photo comes before "helloCopy.png",
    // since its name starts with a digit.
    std::sort(names.begin(), names.end());
    return names;
  }
  // Uploads already answered stay in this list, so its size tells how many were ever sent.
  std::vector<RecordedRequest> uploads() const { return game.made("usercontents"); }
  // The reply is matched by request id, because two uploads can wait at the same address and the
  // address could not tell them apart.
  void answer(const RecordedRequest& upload, const std::string& body) {
    game.network().complete(upload.id, 200, body);
    game.advance(0);
  }

  TestGame game;

 private:
  // Walks the tree in child order and writes each picture as name and size. A saved photo's
  // changing name becomes "photo", so "12fn345" at 130 by 130 reads "photo 130x130"; images under
  // other names, such as those of buttons, are left out.
  static void collect(const platform::Group& group, std::vector<std::string>& shown) {
    for (const auto& child : group.children()) {
      // Skipping here, before the descent, also leaves out everything inside a hidden group.
      if (!child->visible()) continue;
      if (auto* image = dynamic_cast<const platform::Image*>(child.get());
          image && (image->fileName() == "helloCopy.png" || isPhotoName(image->fileName())))
        shown.push_back((isPhotoName(image->fileName()) ? "photo" : image->fileName()) + " " +
                        std::to_string(static_cast<int>(image->width())) + "x" +
                        std::to_string(static_cast<int>(image->height())));
      if (auto* inner = dynamic_cast<const platform::Group*>(child.get())) collect(*inner, shown);
    }
  }
};

// Builds the body of a successful upload's reply, for example
// {"items":{"link":"uploads/1/new.jpg"}}. An empty path gives a well-formed reply with an empty
// link.
std::string link(const std::string& path) {
  return json{{"items", {{"link", path}}}}.dump();
}

TEST(Photo, TheCurrentPictureIsDownloadedWhenTheScreenIsBuilt) {
  struct Case {
    const char* name;
    std::function<void(PhotoGame&)> answer;
    // Whether "Loading..." still stands after the answer. It does wherever no picture was put on
    // the screen, a failure included.
    bool loading;
    std::vector<std::string> pictures;
    bool logged;  // "Network error - download failed"
  };
  const Case cases[] = {
      {"arrives",
       [](PhotoGame& p) { p.currentPictureArrives(); },
       false,
       {"helloCopy.png 100x100"},
       false},
      {"fails", [](PhotoGame& p) { p.game.failRequest("uploads/1/me.jpg"); }, true, {}, true},
      {"not found",
       [](PhotoGame& p) { p.game.replyText("uploads/1/me.jpg", 404, "gone"); },
       true,
       {},
       true},
      {"arrives after the player went on",
       [](PhotoGame& p) {
         p.game.goTo("scene_other");
         // The download succeeds while the screen is hidden, so nothing is logged, yet the picture
         // is not placed either. Coming back shows the same view, still with "Loading...".
         p.currentPictureArrives();
         p.game.goTo("scene_photo");  // shown again with its view: no second download
       },
       true,
       {},
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PhotoGame p;
    auto download = p.game.open("uploads/1/me.jpg");
    ASSERT_TRUE(download);
    EXPECT_TRUE(download->isDownload);
    EXPECT_EQ(download->url, globals.baseurl + "uploads/1/me.jpg");
    EXPECT_EQ(download->fileName, "helloCopy.png");
    EXPECT_EQ(download->folder, platform::Folder::Temporary);
    EXPECT_EQ(download->headers, *globals.authheads);
    EXPECT_TRUE(p.game.shows("Loading..."));
    EXPECT_TRUE(p.game.shows("Use this photo?"));
    EXPECT_EQ(globals.hideprofpic, 0);

    ::testing::internal::CaptureStdout();
    // Output is captured around the answer alone, as that is when a failure is reported.
    // GoogleTest allows one stdout capture at a time, so each pass must collect its own before the
    // next begins.
    c.answer(p);
    const std::string said = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(said.find("Network error - download failed") != std::string::npos, c.logged) << said;
    EXPECT_EQ(p.game.shows("Loading..."), c.loading);
    EXPECT_EQ(p.pictures(), c.pictures);
    // Holds for every case: neither a failure nor a return to the screen asks for the picture
    // again.
    EXPECT_EQ(p.game.made("uploads/1/me.jpg").size(), 1u);
    for (const char* label : {"Use this one", "Take new picture", "Cancel"})
      EXPECT_TRUE(p.game.shows(label)) << label;
  }
}

TEST(Photo, UseThisOneSendsNothingAndGoesToTheOpponentScreen) {
  PhotoGame p;
  p.currentPictureArrives();
  // Counts requests to any address, not just uploads, so the comparison after the tap catches
  // whatever the button might send.
  const auto before = p.game.network().requests().size();
  ASSERT_TRUE(p.game.tap("Use this one"));
  EXPECT_EQ(p.game.currentScene(), "scene_player");
  EXPECT_EQ(p.game.network().requests().size(), before);
  EXPECT_EQ(p.game.soundsPlayed(), std::vector<std::string>{"clickSound"});
  EXPECT_EQ(globals.hideprofpic, 1);
  EXPECT_EQ(globals.playerimage, "uploads/1/me.jpg");
}

// The picture's download is left unanswered in each case, so every way out has to work while it is
// still pending.
TEST(Photo, WaysOut) {
  struct Case {
    const char* name;
    std::function<void(TestGame&)> act;
    std::string scene;
  };
  const Case cases[] = {
      {"Cancel", [](TestGame& g) { g.tap("Cancel"); }, "scene_topic"},
      {"back key", [](TestGame& g) { g.app().key("back"); }, "scene_topic"},
      {"menu button", [](TestGame& g) { g.app().tapAt(22, 21); }, "scene_menu"},
      {"share button", [](TestGame& g) { g.app().tapAt(294, 24); }, "scene_sharemenu"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PhotoGame p;
    c.act(p.game);
    EXPECT_EQ(p.game.currentScene(), c.scene);
    EXPECT_TRUE(p.uploads().empty());
  }
}

TEST(Photo, ANewPhotoIsSavedAt320PointsShownAndUploadedAsTheOwnPicture) {
  struct Case {
    const char* name;
    bool dropped;  // else from the camera
    bool png;
  };
  const Case cases[] = {
      {"camera JPEG", false, false}, {"camera PNG", false, true}, {"dropped JPEG", true, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PhotoGame p;
    p.currentPictureArrives();
    // The PNG is one of the game's own resource images; the JPEG is the 400 x 300 one. Both must
    // end up in the same format and size.
    const fs::path source =
        c.png ? *services.files->path("images/icon.png", platform::Folder::Resource)
              : p.goodPhoto();
    if (c.dropped)
      p.game.dropFile(source);
    else
      p.takeNewPicture(source);

    const auto files = p.temporaryFiles();
    ASSERT_EQ(files.size(), 2u);
    EXPECT_EQ(files[1], "helloCopy.png");
    // The photo sorts first, as its name starts with a digit and the current picture's with a
    // letter.
    const std::string saved = files[0];
    EXPECT_TRUE(isPhotoName(saved)) << saved;
    const fs::path savedPath = services.files->dir(platform::Folder::Temporary) / saved;
    const std::string bytes = readAll(savedPath);
    ASSERT_GE(bytes.size(), 2u);
    EXPECT_EQ(bytes.substr(0, 2), "\xFF\xD8");  // a JPEG, whatever came in
    // 320 points saved at two pixels to the point make 640 pixels each way.
    EXPECT_EQ(platform::Image::fromPath(savedPath)->width(), 640);
    EXPECT_EQ(platform::Image::fromPath(savedPath)->height(), 640);
    // The new photo is shown larger and after the current picture, which stays visible rather than
    // being replaced.
    EXPECT_EQ(p.pictures(), (std::vector<std::string>{"helloCopy.png 100x100", "photo 130x130"}));

    const auto uploads = p.uploads();
    ASSERT_EQ(uploads.size(), 1u);
    EXPECT_EQ(uploads[0].method, "POST");
    EXPECT_EQ(uploads[0].url, globals.baseurl + "usercontents");
    ASSERT_TRUE(uploads[0].body);
    const std::string& body = *uploads[0].body;
    EXPECT_NE(body.find("filename=\"mynewphoto.jpg\""), std::string::npos);
    // The saved file must appear in the body byte for byte: what is uploaded is the converted
    // photo, not the source that came in.
    EXPECT_NE(body.find(bytes), std::string::npos);
    // The line breaks on both sides pin the whole value of the form field: a status of 20 or 12
    // would not match.
    EXPECT_NE(body.find("name=\"status\"\r\n\r\n2\r\n"), std::string::npos);
    EXPECT_NE(body.find("name=\"byplayer_id\"\r\n\r\n1\r\n"), std::string::npos);

    p.answer(uploads[0], link("uploads/1/new.jpg"));
    EXPECT_EQ(globals.playerimage, "uploads/1/new.jpg");
    // The link in the upload's reply is enough to change the player's picture; no separate request
    // to set it follows.
    EXPECT_TRUE(p.game.made("players/setimage").empty());
    EXPECT_EQ(p.game.currentScene(), "scene_photo");  // the player still chooses to go on
  }
}

// In the capture cases the camera does accept its completion, so what is tested is that the screen
// ignores the result: no upload, no new file, no message and the same player picture.
TEST(Photo, PhotosThatChangeNothing) {
  struct Case {
    const char* name;
    std::function<void(PhotoGame&)> act;
  };
  const Case cases[] = {
      {"a cancelled capture", [](PhotoGame& p) { p.takeNewPicture(std::nullopt); }},
      {"a capture that completes after Use this one",
       [](PhotoGame& p) {
         ASSERT_TRUE(p.game.tap("Take new picture"));
         ASSERT_TRUE(p.game.tap("Use this one"));
         ASSERT_TRUE(p.game.camera().complete(p.goodPhoto()));
         // Going back shows the screen again, so the check below can see that the late photo was
         // not added to it.
         p.game.goTo("scene_photo");
       }},
      {"a capture that completes after the view was removed",
       [](PhotoGame& p) {
         ASSERT_TRUE(p.game.tap("Take new picture"));
         p.game.goTo("scene_other");
         // This takes the hidden screen's view away while the capture is still running, so the
         // photo arrives with nothing to show it on.
         p.game.engine().scenes().removeHidden();
         ASSERT_TRUE(p.game.camera().complete(p.goodPhoto()));
       }},
      {"a file dropped on another screen",
       [](PhotoGame& p) {
         ASSERT_TRUE(p.game.tap("Use this one"));
         p.game.dropFile(p.goodPhoto());
         p.game.goTo("scene_photo");
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PhotoGame p;
    p.currentPictureArrives();
    c.act(p);
    EXPECT_TRUE(p.uploads().empty());
    EXPECT_EQ(p.temporaryFiles(), std::vector<std::string>{"helloCopy.png"});
    // The case that removed the view ends on another screen and has no view to walk; the others
    // end here and must show the old picture alone.
    if (p.game.currentScene() == "scene_photo") {
      EXPECT_EQ(p.pictures(), std::vector<std::string>{"helloCopy.png 100x100"});
    }
    EXPECT_FALSE(p.game.shows("That file is not a picture."));
    EXPECT_EQ(globals.playerimage, "uploads/1/me.jpg");
  }
}

TEST(Photo, OfTwoPhotosUploadedTheLastAnsweredIsThePlayersPicture) {
  struct Case {
    const char* name;
    bool firstAnsweredFirst;
    bool goneOnFirst;  // "Use this one" before either answer
    std::string playerimage;
  };
  const Case cases[] = {
      {"answered in order", true, false, "uploads/1/second.jpg"},
      {"second answered first", false, false, "uploads/1/first.jpg"},
      {"answered after Use this one", false, true, "uploads/1/first.jpg"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PhotoGame p;
    p.currentPictureArrives();
    p.takeNewPicture(p.goodPhoto());
    p.game.dropFile(p.goodPhoto());
    const auto uploads = p.uploads();
    ASSERT_EQ(uploads.size(), 2u);
    EXPECT_NE(uploads[0].body, uploads[1].body);  // two files under two names
    // Three files are the current picture and both photos: the second photo does not delete the
    // first from disk, though the screen shows just one.
    EXPECT_EQ(p.temporaryFiles().size(), 3u);
    EXPECT_EQ(p.pictures(), (std::vector<std::string>{"helloCopy.png 100x100", "photo 130x130"}));
    if (c.goneOnFirst) {
      ASSERT_TRUE(p.game.tap("Use this one"));
    }
    // The first upload is always answered with first.jpg and the second with second.jpg; just the
    // order changes. With the second answered first, first.jpg comes last and becomes the player's
    // picture, even after they have left the screen.
    const RecordedRequest& earlier = c.firstAnsweredFirst ? uploads[0] : uploads[1];
    const RecordedRequest& later = c.firstAnsweredFirst ? uploads[1] : uploads[0];
    p.answer(earlier, link(c.firstAnsweredFirst ? "uploads/1/first.jpg" : "uploads/1/second.jpg"));
    p.answer(later, link(c.firstAnsweredFirst ? "uploads/1/second.jpg" : "uploads/1/first.jpg"));
    EXPECT_EQ(globals.playerimage, c.playerimage);
  }
}

TEST(Photo, AnUploadThatGivesNoLinkLeavesThePictureAsItWas) {
  struct Case {
    const char* name;
    std::optional<std::string> body;  // none: the request failed
  };
  const Case cases[] = {{"failed", std::nullopt},
                        {"no link", R"({"items": {}})"},
                        {"empty link", link("")},
                        {"error", R"({"error": true})"},
                        {"not JSON", "<html>"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PhotoGame p;
    // The current picture's download is still open here, which does not keep a new photo from
    // being taken and uploaded.
    p.takeNewPicture(p.goodPhoto());
    if (c.body)
      p.answer(p.uploads().at(0), *c.body);
    else
      p.game.failRequest("usercontents");
    EXPECT_EQ(globals.playerimage, "uploads/1/me.jpg");
    // The player is not interrupted by an alert when the upload comes to nothing; they simply keep
    // the picture they had.
    EXPECT_TRUE(p.game.app().alerts().empty());
  }
}

TEST(Photo, WhatIsNotAPictureGetsAMessageAndNothingIsSent) {
  struct Case {
    const char* name;
    bool dropped;
    bool truncated;  // else a text file named .jpg
  };
  const Case cases[] = {{"camera, text file", false, false},
                        {"camera, truncated JPEG", false, true},
                        {"dropped text file", true, false},
                        {"dropped truncated JPEG", true, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PhotoGame p;
    p.currentPictureArrives();
    const std::string jpeg = jpegBytes(p.game.app().folder());
    // Half a JPEG still begins like a real one, so looking at its first bytes would not be enough
    // to reject it. The text file bears the .jpg ending, so the name cannot decide either.
    const fs::path bad = p.file(
        "notes.jpg", c.truncated ? jpeg.substr(0, jpeg.size() / 2) : "Shopping: eggs, milk, paint");
    if (c.dropped)
      p.game.dropFile(bad);
    else
      p.takeNewPicture(bad);
    EXPECT_TRUE(p.game.shows("That file is not a picture."));
    EXPECT_TRUE(p.uploads().empty());
    // A rejected file leaves nothing behind in the temporary folder, not even a partly written
    // photo.
    EXPECT_EQ(p.temporaryFiles(), std::vector<std::string>{"helloCopy.png"});
    EXPECT_EQ(p.pictures(), std::vector<std::string>{"helloCopy.png 100x100"});

    p.takeNewPicture(p.goodPhoto());  // a real one next
    EXPECT_FALSE(p.game.shows("That file is not a picture."));
    // One upload in total, the good photo's, which also confirms that the bad file was not sent
    // late.
    EXPECT_EQ(p.uploads().size(), 1u);
  }
}

TEST(Photo, WithoutACameraTheAlertAndNothingTaken) {
  PhotoGame p;
  p.game.camera().setPresent(false);
  ASSERT_TRUE(p.game.tap("Take new picture"));
  auto alerts = p.game.app().alerts();
  ASSERT_EQ(alerts.size(), 1u);
  EXPECT_EQ(alerts[0].title, "No camera");
  EXPECT_EQ(alerts[0].message, "This device does not have a camera.");
  EXPECT_EQ(alerts[0].buttons, std::vector<std::string>{"OK"});
  // The alert comes instead of a capture: the camera is never started.
  EXPECT_EQ(p.game.camera().started(), 0u);
  ASSERT_TRUE(p.game.app().answerAlert(1));
  EXPECT_TRUE(p.game.app().alerts().empty());
  EXPECT_TRUE(p.uploads().empty());
  EXPECT_EQ(p.game.currentScene(), "scene_photo");

  p.game.dropFile(p.goodPhoto());  // a picture dropped on the window still serves
  EXPECT_EQ(p.uploads().size(), 1u);
}

// The desktop window has other ways to take a picture: the alert says them.
TEST(Photo, WithoutACameraTheAlertSaysWhatThePlatformTakesInstead) {
  PhotoGame p;
  p.game.camera().setPresent(false);
  // This sentence is expected after the standard message, separated by a single space; without it
  // the message ends at "camera."
  p.game.camera().setWithoutCamera("Drop a picture file on the window.");
  ASSERT_TRUE(p.game.tap("Take new picture"));
  auto alerts = p.game.app().alerts();
  ASSERT_EQ(alerts.size(), 1u);
  EXPECT_EQ(alerts[0].title, "No camera");
  EXPECT_EQ(alerts[0].message,
            "This device does not have a camera. Drop a picture file on the window.");
  EXPECT_EQ(p.game.camera().started(), 0u);
}

}  // namespace
