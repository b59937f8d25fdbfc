#include "api/pictures.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "api/protocol.h"
#include "app_fixture.h"
#include "picture_bytes.h"

namespace {

using quillora::testing::claimingSize;
using quillora::testing::jpegBytes;
using quillora::testing::pngBytes;

// Adds nothing to AppTest, which supplies files_, net_ and last(); it only gives these tests a
// suite name of their own.
class Pictures : public AppTest {};

// A rule puts its folder just before the last path component, so photo.jpg becomes
// thumbs/photo.jpg. The placeholder uploads/test/nophoto.jpg directly under the base address is
// left alone, but the same ending deeper in a path is treated like any other picture.
TEST_F(Pictures, TheThreeAddressRules) {
  const std::string base = globals.baseurl;
  struct Case {
    // A plain function pointer, so that one table can run all three rules.
    std::string (*rule)(const std::string&);
    std::string in, out;
  } cases[] = {
      {api::thumbnailAddress, base + "uploads/p/a/photo.jpg",
       base + "uploads/p/a/thumbs/photo.jpg"},
      {api::thumbnailAddress, base + "uploads/test/nophoto.jpg", base + "uploads/test/nophoto.jpg"},
      {api::thumbnailAddress, base + "uploads/p/uploads/test/nophoto.jpg",
       base + "uploads/p/uploads/test/thumbs/nophoto.jpg"},
      {api::thumbnailAddress, base + "uploads/c/z/drawing.jpg",
       base + "uploads/c/z/thumbs/drawing.jpg"},
      {api::drawingThumbnailAddress, base + "uploads/c/z/drawing.jpg",
       base + "uploads/c/z/thumbs/drawing.jpg"},
      {api::socialDrawingAddress, base + "uploads/c/z/drawing.jpg",
       base + "uploads/c/z/social/drawing.jpg"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.rule(c.in), c.out) << c.in;
}

TEST_F(Pictures, NamesFromHostileIdsStayPlainNamesInTheTemporaryFolder) {
  for (const std::string id : {"../x", "a/b", "..", "/etc/passwd", "a\\b", "", "7\n8", "%2F"}) {
    for (const std::string& name :
         {api::opponentPictureName(id), api::friendPictureName(id), api::mainGalleryName(id)}) {
      SCOPED_TRACE(name);
      EXPECT_EQ(name.find('/'), std::string::npos);
      EXPECT_EQ(name.find(".."), std::string::npos);
      auto path = files_.path(name, platform::Folder::Temporary);
      ASSERT_TRUE(path);
      // The parent must be the folder itself, which also rules out a name that lands in a
      // subfolder.
      EXPECT_EQ(path->parent_path(), files_.dir(platform::Folder::Temporary));
    }
  }
  EXPECT_EQ(api::opponentPictureName("7"), "opponent_7.jpg");
  EXPECT_EQ(api::friendPictureName("1002"), "fbfriend_1002.jpg");
  EXPECT_EQ(api::mainGalleryName("44"), "maingallery_44.jpg");
  EXPECT_EQ(api::galleryThumbName(1), "gallery1.jpg");
  // Two different ids must not share a cached file. An escape that turned "/" into "%2F" but left
  // "%" alone would give both of these ids one name, and one player's picture would show for the
  // other.
  EXPECT_NE(api::opponentPictureName("a/b"), api::opponentPictureName("a%2Fb"));
}

TEST_F(Pictures, CachedOpponentAndFriendPicturesAreNotFetchedAgain) {
  // These four bytes are no picture, yet they count as cached: the file's presence decides, not
  // its content.
  files_.writeAtomic("opponent_7.jpg", platform::Folder::Temporary, "jpeg");
  EXPECT_FALSE(api::queueOpponentThumbnail("7", "uploads/p/a/photo.jpg", {}));
  EXPECT_TRUE(net_->requests().empty());

  ASSERT_TRUE(api::queueOpponentThumbnail("8", "uploads/p/a/photo.jpg", {}));
  EXPECT_EQ(last().url, globals.baseurl + "uploads/p/a/thumbs/photo.jpg");
  EXPECT_EQ(last().fileName, "opponent_8.jpg");
  EXPECT_EQ(last().headers, *globals.authheads);

  // This address is used as given and goes out without the game's headers, unlike the thumbnail
  // above, which gets the base address and the authorization headers.
  ASSERT_TRUE(api::queueFriendPicture("1002", "https://g/pic/1002.jpg", {}));
  EXPECT_EQ(last().fileName, "fbfriend_1002.jpg");
  EXPECT_TRUE(last().headers.empty());
  // The reply has to be a real JPEG, or its file would not be kept and the next call would start
  // another download.
  net_->complete(last().id, 200, jpegBytes(8, 8));
  EXPECT_FALSE(api::queueFriendPicture("1002", "https://g/pic/1002.jpg", {}));
}

// A list's pictures go a few at a time, those of rows drawn first; one asked for twice is fetched
// once, and every listener hears of it. Those not started are forgotten when their list is left.
TEST_F(Pictures, ListPicturesGoAFewAtATimeThoseShownFirst) {
  std::vector<std::string> heard;
  // The inner lambda copies who, because the parameter is gone by the time a reply arrives; heard
  // outlives the replies and is held by reference.
  auto listener = [&](const std::string& who) {
    return [&heard, who](const platform::Response& r) { heard.push_back(who + ":" + r.fileName); };
  };
  // Ten rows are asked for, 100 to 109: the first four start at once and the other six wait.
  for (int i = 0; i < 10; ++i) {
    const std::string id = std::to_string(100 + i);
    ASSERT_TRUE(api::queueFriendPicture(id, "https://g/" + id + ".jpg", listener("row" + id)));
  }
  ASSERT_TRUE(api::queueOpponentThumbnail("7", "u/p.jpg", listener("menu")));
  // The second request for the same file is accepted too, but it only adds a listener.
  ASSERT_TRUE(api::queueOpponentThumbnail("7", "u/p.jpg", listener("again")));
  auto downloading = [this] {
    std::vector<std::string> files;
    for (const auto& open : net_->open()) files.push_back(open.fileName);
    return files;
  };
  EXPECT_EQ(downloading(), (std::vector<std::string>{"fbfriend_100.jpg", "fbfriend_101.jpg",
                                                     "fbfriend_102.jpg", "fbfriend_103.jpg"}));
  static_assert(api::kPicturesAtOnce == 4);

  // Rows 108 and 105 are drawn, in that order: they go next, ahead of the rest.
  api::pictureShown(api::friendPictureName("108"));
  api::pictureShown(api::friendPictureName("105"));
  api::pictureShown(api::friendPictureName("100"));  // on its way already
  // Each finished download frees one place. Completing 100 lets 108 start, and failing 101 lets
  // 105 start, which leaves 102, 103, 108 and 105 open.
  net_->complete(net_->open().front().id, 200, jpegBytes(8, 8));
  EXPECT_EQ(heard, (std::vector<std::string>{"row100:fbfriend_100.jpg"}));
  net_->fail(net_->open().front().id);  // a failure is heard as one, and the queue goes on
  EXPECT_EQ(heard.back(), "row101:");
  EXPECT_EQ(downloading(), (std::vector<std::string>{"fbfriend_102.jpg", "fbfriend_103.jpg",
                                                     "fbfriend_108.jpg", "fbfriend_105.jpg"}));

  // The friends' list is left: of its pictures only those on their way go on.
  api::dropQueuedFriendPictures();
  while (!net_->open().empty()) net_->complete(net_->open().front().id, 200, jpegBytes(8, 8));
  // The friends fetched are 100 to 103, 108 and 105; rows 104, 106, 107 and 109 were dropped while
  // waiting. With the thumbnail that makes seven requests, but eight calls to listeners, since two
  // were waiting for the thumbnail.
  EXPECT_EQ(net_->requests().size(), 7u);  // six friends, and the thumbnail once
  EXPECT_EQ(std::count(heard.begin(), heard.end(), "menu:opponent_7.jpg"), 1);
  EXPECT_EQ(std::count(heard.begin(), heard.end(), "again:opponent_7.jpg"), 1);
  EXPECT_EQ(heard.size(), 8u);
}

// Only a whole JPEG within the pixel bound, sent with a 2xx status, is kept; every other answer
// is a failure to the listener, leaves no file of its own, and a cached picture is asked for
// again.
TEST_F(Pictures, ADownloadKeepsItsFileOnlyWhenItIsAWholePictureWithinTheBound) {
  const std::string jpeg = jpegBytes(45, 45);
  const struct {
    const char* what;
    int status;  // -1: no reply
    std::string body;
    bool kept;
  } cases[] = {
      {"a JPEG", 200, jpeg, true},
      {"a JPEG with 203", 203, jpeg, true},
      {"garbage with 200", 200, "garbage", false},
      {"an HTML page with 200", 200, "<html><body>Welcome</body></html>", false},
      {"an empty 200", 200, "", false},
      {"a cut-off JPEG", 200, jpeg.substr(0, jpeg.size() / 2), false},
      {"783 bytes claiming 20,000 x 20,000", 200, claimingSize(jpeg, 20000, 20000), false},
      {"a PNG where a JPEG was asked for", 200, pngBytes(45, 45), false},
      {"a 404 with a body", 404, "Not found", false},
      {"a 500 with a JPEG", 500, jpeg, false},
      {"a redirect not followed", 302, jpeg, false},
      {"no reply", -1, "", false},
  };
  const struct {
    const char* helper;
    // Gives the four helpers one shape. The two queueing calls only say whether they took the
    // picture, so their wrappers read the request's id from last(). That works because nothing
    // else is downloading here and the request starts at once.
    std::function<std::optional<platform::RequestId>(platform::Listener)> start;
    std::string file;
  } helpers[] = {
      {"thumbnail",
       [this](auto done) -> std::optional<platform::RequestId> {
         if (!api::queueOpponentThumbnail("7", "u/p.jpg", done)) return std::nullopt;
         return last().id;
       },
       "opponent_7.jpg"},
      {"friend",
       [this](auto done) -> std::optional<platform::RequestId> {
         if (!api::queueFriendPicture("1002", "https://g/p", done)) return std::nullopt;
         return last().id;
       },
       "fbfriend_1002.jpg"},
      {"profile", [](auto done) { return api::downloadProfilePicture("https://g/", "1", done); },
       api::kMyFbPicFile},
      {"server picture",
       [](auto done) { return api::downloadServerPicture("https://s/d.jpg", "drawing.jpg", done); },
       api::kDrawingFile},
  };
  for (const auto& h : helpers) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(h.helper) + ": " + c.what);
      // Without this, the file kept by an earlier row would count as cached, the queueing helpers
      // would start nothing, and the check for a leftover file would prove nothing.
      files_.remove(h.file, platform::Folder::Temporary);
      // Stays empty until the listener runs, so a listener that is never called is told apart from
      // one that hears a failure.
      std::optional<platform::Response> got;
      auto id = h.start([&](const platform::Response& r) { got = r; });
      ASSERT_TRUE(id);
      EXPECT_EQ(last().connectTimeoutSeconds, api::kConnectSeconds);
      EXPECT_EQ(last().timeoutSeconds, api::kDownloadSeconds);
      c.status < 0 ? net_->fail(*id) : net_->complete(*id, c.status, c.body);
      ASSERT_TRUE(got);
      EXPECT_EQ(got->isError, !c.kept);
      EXPECT_EQ(got->fileName, c.kept ? h.file : "");
      EXPECT_EQ(files_.exists(h.file, platform::Folder::Temporary), c.kept);
    }
  }
  // A bad thumbnail is fetched again, since its file is gone.
  files_.remove("opponent_7.jpg", platform::Folder::Temporary);
  ASSERT_TRUE(api::queueOpponentThumbnail("7", "u/p.jpg", {}));
  net_->complete(last().id, 200, "garbage");
  EXPECT_TRUE(api::queueOpponentThumbnail("7", "u/p.jpg", {}));
}

TEST_F(Pictures, ProfilePictureComesFromTheGraphServiceWithoutHeaders) {
  api::downloadProfilePicture("https://127.0.0.1:8443/graph/", "1001", {});
  EXPECT_EQ(last().url, "https://127.0.0.1:8443/graph/1001/picture?type=large");
  EXPECT_EQ(last().fileName, "myfbpic.jpg");
  EXPECT_EQ(last().folder, platform::Folder::Temporary);
  EXPECT_TRUE(last().headers.empty());
}

// Builds one plain field of a multipart body: the boundary after two dashes, the header, a blank
// line, then the value. The format requires CRLF line ends, and the test compares the body byte
// for byte.
std::string part(const std::string& boundary, const std::string& name, const std::string& value) {
  return "--" + boundary + "\r\nContent-Disposition: form-data; name=\"" + name + "\"\r\n\r\n" +
         value + "\r\n";
}

TEST_F(Pictures, UploadsSendTheFileFirstThenTheFieldsInOrder) {
  // The three files differ in content and the drawing lies in another folder, so the body shows
  // which file was read. The name sent is not the stored one: group.jpg goes out as drawing.jpg.
  files_.writeAtomic("group.jpg", platform::Folder::Documents, "DRAWN");
  files_.writeAtomic("myfbpic.jpg", platform::Folder::Temporary, "FACE");
  files_.writeAtomic("12fn345", platform::Folder::Temporary, "CAMERA");
  (*globals.authheads)["blobid"] = "b1";
  (*globals.authheads)["fbtoken"] = "t1";
  struct Case {
    std::function<std::optional<platform::RequestId>()> upload;
    std::string sentName, content;
    // Values in the order of names below. For the drawing, 31 is sent twice, as question_id and as
    // value; the last value, status, differs for each kind of upload: 0, 2 or 3.
    std::vector<std::string> fields;
  } cases[] = {
      {[] { return api::uploadDrawing("7", "9", "5", "31", {}); },
       "drawing.jpg",
       "DRAWN",
       {"7", "9", "5", "31", "31", "0"}},
      {[] { return api::uploadOwnPicture("7", "12fn345", {}); },
       "mynewphoto.jpg",
       "CAMERA",
       {"7", "0", "0", "0", "0", "2"}},
      {[] { return api::uploadProfilePicture("7", {}); },
       "fbphoto.jpg",
       "FACE",
       {"7", "0", "0", "0", "0", "3"}},
  };
  const char* names[] = {"byplayer_id", "ofplayer_id", "gamesession_id",
                         "question_id", "value",       "status"};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.sentName);
    ASSERT_TRUE(c.upload());
    EXPECT_EQ(last().method, "POST");
    EXPECT_EQ(last().url, globals.baseurl + "usercontents");
    EXPECT_EQ(last().connectTimeoutSeconds, api::kConnectSeconds);
    EXPECT_EQ(last().timeoutSeconds, api::kUploadSeconds);
    const std::string type = last().headers.at("Content-Type");
    const std::string prefix = "multipart/form-data; boundary=";
    // Searching backwards from position 0 can match only at the very start, so this tests that the
    // header begins with the prefix.
    ASSERT_EQ(type.rfind(prefix, 0), 0u) << type;
    // The boundary is read from the header instead of being assumed, since the body is valid only
    // if it uses the same one.
    const std::string b = type.substr(prefix.size());
    std::string body = "--" + b + "\r\nContent-Disposition: form-data; name=\"file\"; filename=\"" +
                       c.sentName + "\"\r\nContent-Type: image/jpeg\r\n\r\n" + c.content + "\r\n";
    for (std::size_t i = 0; i < 6; ++i) body += part(b, names[i], c.fields[i]);
    // The closing boundary carries two more dashes at its end, which mark the end of the body.
    EXPECT_EQ(last().body, body + "--" + b + "--\r\n");
    EXPECT_EQ(last().headers, (platform::Headers{{"Authorization", "Basic dTpw"},
                                                 {"Content-Type", type},
                                                 {"blobid", "b1"},
                                                 {"fbtoken", "t1"}}));
  }
}

TEST_F(Pictures, UploadOfAMissingFileSendsNothing) {
  EXPECT_FALSE(api::uploadDrawing("7", "9", "5", "31", {}));
  // This name climbs out of the temporary folder with "..", and gets the same answer as a file
  // that is not there: no id and no request.
  EXPECT_FALSE(api::uploadOwnPicture("7", "../docs/kv.json", {}));
  EXPECT_TRUE(net_->requests().empty());
}

}  // namespace
