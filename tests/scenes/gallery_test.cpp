// The share menu, the gallery and the picture view: what is shown, thumbnails one at a time into
// numbered files, visits that never see an earlier visit's completions, and the shares.
#include "picture_bytes.h"
#include "platform/canvas.h"
#include "platform/widgets.h"
#include "quillora/stroke_record.h"
#include "startup/settings.h"
#include "test_game.h"

using nlohmann::json;
using Strings = std::vector<std::string>;

namespace {

// An empty scene registered under the menu's name: the tests only need to see that name become the
// current scene, so nothing of the menu itself takes part.
class Blank : public platform::Scene {};

// Both texts serve twice: as what the screen must show and as the expected value in the case
// table, where they are compared by content.
const char* const kEmpty = "You don't have any pictures to share yet.";
const char* const kListFailed = "Your pictures could not be loaded. Please try again later.";

// A drawing by `by`; `guessed` as the server sends it.
json item(const std::string& id, const std::string& by, const json& guessed,
          const std::string& celeb = "Ada Lovelace") {
  // The other player follows from `by`: a drawing by "1" is of "7", and one by anybody else, such
  // as "8", is of "1". `guessed` stays a json value so that 0, 1, "1" and null reach the screen
  // with the type the test chose.
  return {{"id", id},           {"link", "uploads/c/" + id + "/drawing.jpg"},
          {"byplayer_id", by},  {"ofplayer_id", by == "1" ? "7" : "1"},
          {"guessed", guessed}, {"question", {{"id", "q" + id}, {"value", celeb}}}};
}

// Player "1", on the share menu.
struct GalleryGame {
  // `game` is already built when this body runs, as members are initialised first. The steps after
  // it matter in order: the menu scene is added, the player signed in, and only then the share
  // menu opened.
  GalleryGame() {
    game.engine().scenes().add("scene_menu", [] { return std::make_unique<Blank>(); });
    game.signedIn();
    game.goTo("scene_sharemenu");
  }

  // Works only from the share menu, where the control is. A failed assertion here ends this helper
  // alone; the calling test runs on.
  void enter() { ASSERT_TRUE(game.tap("My picture gallery")); }
  // An empty `items` becomes an empty JSON array, not null, which is the "no items" answer. With
  // several list requests open, the tests count on the oldest being answered first.
  void list(const std::vector<json>& items) {
    game.reply("usercontents/gallery/1", 200, {{"items", json(items)}});
  }
  // The thumbnail downloads made so far, as file name and address after the API base.
  std::vector<std::pair<std::string, std::string>> downloads() {
    // Includes downloads already answered or failed, in the order made. Cutting off the base
    // address turns `baseurl` + "uploads/c/11/thumbs/drawing.jpg" into the part from "uploads" on,
    // so expectations do not depend on the server.
    std::vector<std::pair<std::string, std::string>> out;
    for (const auto& request : game.made("/thumbs/drawing.jpg"))
      out.emplace_back(request.fileName, request.url.substr(globals.baseurl.size()));
    return out;
  }
  // Adds one for an unanswered request that is a download and nothing for others, so a gallery
  // list still waiting for its reply does not count.
  std::size_t openDownloads() {
    std::size_t n = 0;
    for (const auto& request : game.network().open()) n += request.isDownload;
    return n;
  }
  // The body is a valid JPEG whatever the status is, so a test passing 404 shows that the status
  // alone makes the thumbnail fail.
  void thumbArrives(const std::string& id, int status = 200) {
    game.replyText("uploads/c/" + id + "/thumbs/drawing.jpg", status,
                   quillora::testing::jpegBytes(16, 16));
  }
  // The thumbnails in the grid, in the order placed.
  std::vector<platform::DisplayObject*> thumbnails() {
    // The pointers belong to the grid and are good only while it stands; ask again after leaving
    // the screen or after a thumbnail arrives. Without a scroll view, as on another screen, the
    // result is empty.
    std::vector<platform::DisplayObject*> out;
    auto* scroll = dynamic_cast<platform::ScrollView*>(game.app().ui().findNamed("galleryscroll"));
    if (!scroll) return out;
    for (const auto& child : scroll->content().children())
      if (child->name() == "thumbnail") out.push_back(child.get());
    return out;
  }
  void tapThumbnail(std::size_t index) {
    // `at` throws if there is no such thumbnail, so a missing one fails the test rather than
    // tapping a wrong place. The index counts placed thumbnails, not items of the list.
    const auto centre = thumbnails().at(index)->contentBounds().center();
    game.app().tapAt(centre.x, centre.y);
  }

  TestGame game;
};

}  // namespace

TEST(ShareMenu, BothInviteControlsOpenTheSameDialogSilently) {
  GalleryGame g;
  g.game.app().tapAt(294, 24);  // the share button
  ASSERT_TRUE(g.game.tap("Share with friends"));
  const auto dialogs = g.game.facebook().callsOf("dialog");
  // One dialog for each of the two taps. The size is asserted before the loop, since an empty list
  // would pass the loop without checking anything.
  ASSERT_EQ(dialogs.size(), 2u);
  for (const auto& dialog : dialogs) {
    EXPECT_EQ(dialog.target, "apprequests");
    // The whole parameter map is compared, so an extra parameter fails as surely as a missing one.
    EXPECT_EQ(dialog.params,
              (platform::FacebookParams{{"app_id", globals.FB_App_ID},
                                        {"message", "Get this drawing game and Quillora!"}}));
  }
  EXPECT_EQ(g.game.currentScene(), "scene_sharemenu");
  EXPECT_TRUE(g.game.soundsPlayed().empty());
}

TEST(ShareMenu, WaysOut) {
  struct Case {
    const char* name;
    std::string opens;
    Strings sounds;
  };
  // Only the corner button clicks; the gallery control and the back key are silent.
  const Case cases[] = {{"My picture gallery", "scene_gallery", {}},
                        {"menu button", "scene_menu", {"clickSound"}},
                        {"back key", "scene_menu", {}}};
  // A new game for each case, because the sounds played add up over a game and are compared as a
  // whole list.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    GalleryGame g;
    // Wrapping one side in std::string compares the characters; two plain `const char*` would
    // compare addresses.
    if (c.name == std::string("menu button"))
      g.game.app().tapAt(22, 21);
    else if (c.name == std::string("back key"))
      g.game.app().key("back");
    else
      ASSERT_TRUE(g.game.tap(c.name));
    EXPECT_EQ(g.game.currentScene(), c.opens);
    EXPECT_EQ(g.game.soundsPlayed(), c.sounds);
  }
}

// Own drawings whether guessed or not; the player's own portraits only once guessed.
TEST(Gallery, ShowsOwnDrawingsAndGuessedOnesOneDownloadAtATime) {
  GalleryGame g;
  g.enter();
  auto request = g.game.open("usercontents/gallery/1");
  ASSERT_TRUE(request);
  EXPECT_EQ(request->headers.at("blobid"), "blob-1");
  // Of the five, only "13" stays out: it is a portrait by "7" not yet guessed. "11" shows although
  // unguessed because the player drew it, and "12" and "15" show that guessed counts both as the
  // number 1 and as the text "1".
  g.list({item("11", "1", 0), item("12", "7", 1), item("13", "7", 0), item("14", "1", "1"),
          item("15", "7", "1")});
  // The next download starts only when the one before has been answered, so exactly one is open
  // before each arrival and none after the fourth.
  for (const char* id : {"11", "12", "14", "15"}) {
    EXPECT_EQ(g.openDownloads(), 1u);
    g.thumbArrives(id);
  }
  EXPECT_EQ(g.openDownloads(), 0u);
  using Download = std::pair<std::string, std::string>;
  // Files are numbered by what is downloaded, not by place in the list: "14" is the fourth item
  // but gets gallery3.jpg, as "13" takes no number.
  EXPECT_EQ(g.downloads(),
            (std::vector<Download>{{"gallery1.jpg", "uploads/c/11/thumbs/drawing.jpg"},
                                   {"gallery2.jpg", "uploads/c/12/thumbs/drawing.jpg"},
                                   {"gallery3.jpg", "uploads/c/14/thumbs/drawing.jpg"},
                                   {"gallery4.jpg", "uploads/c/15/thumbs/drawing.jpg"}}));
  for (const auto& made : g.game.made("/thumbs/drawing.jpg"))
    EXPECT_EQ(made.headers.at("fbtoken"), "token-1");

  const auto thumbs = g.thumbnails();
  ASSERT_EQ(thumbs.size(), 4u);
  // Centres of a grid of three columns with 90 between cells both ways: thumbnail i is at x = 70 +
  // 90 * (i % 3) and y = 110 + 90 * (i / 3), so i = 3 starts the second row at 70, 200.
  const double cells[][2] = {{70, 110}, {160, 110}, {250, 110}, {70, 200}};
  for (std::size_t i = 0; i < thumbs.size(); ++i) {
    EXPECT_EQ(thumbs[i]->contentBounds().center().x, cells[i][0]);
    // Cell heights are measured inside the scroll view, whose top is at 46: the first row's centre
    // is at 156 on the screen.
    EXPECT_EQ(thumbs[i]->contentBounds().center().y - 46, cells[i][1]);  // below the scroll top
    EXPECT_EQ(thumbs[i]->width(), 70);
  }
  EXPECT_FALSE(g.game.shows(kEmpty));
}

TEST(Gallery, ListsThatShowNoThumbnails) {
  struct Case {
    const char* name;
    int status;  // 0: no reply at all
    std::string body;
    std::string text;  // "": nothing but the empty grid
  };
  // "none to show" differs from "no items": the list has entries, but both are unguessed portraits
  // by others, so the grid stays empty without the text about having no pictures.
  const Case cases[] = {
      {"no items", 200, R"({"error": false, "items": []})", kEmpty},
      {"none to show", 200, json{{"items", {item("13", "7", 0), item("16", "8", nullptr)}}}.dump(),
       ""},
      {"not JSON", 200, "<html>", kListFailed},
      {"server error", 500, R"({"error": true})", kListFailed},
      {"no reply", 0, "", kListFailed},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    GalleryGame g;
    g.enter();
    if (c.status)
      g.game.replyText("usercontents/gallery/1", c.status, c.body);
    else
      g.game.failRequest("usercontents/gallery/1");
    EXPECT_EQ(g.openDownloads(), 0u);
    EXPECT_TRUE(g.thumbnails().empty());
    // Both texts are checked in each case, so showing the wrong one fails as well as leaving out
    // the right one. With an empty `text` neither may show.
    EXPECT_EQ(g.game.shows(kEmpty), c.text == kEmpty);
    EXPECT_EQ(g.game.shows(kListFailed), c.text == kListFailed);
  }
}

TEST(Gallery, TheEmptyTextGoesWhenTheScreenIsLeft) {
  GalleryGame g;
  g.enter();
  g.list({});
  ASSERT_TRUE(g.game.shows(kEmpty));
  g.game.app().key("back");
  EXPECT_EQ(g.game.currentScene(), "scene_sharemenu");
  g.enter();
  // Checked before the second visit's list is answered, so the text could only be a leftover of
  // the first visit.
  EXPECT_FALSE(g.game.shows(kEmpty));
}

// A failed thumbnail gives up no cell, and every thumbnail still opens its own drawing.
TEST(Gallery, AFailedThumbnailIsSkippedWithoutUsingACell) {
  GalleryGame g;
  g.enter();
  g.list({item("11", "1", 0), item("12", "1", 0, "Grace Hopper"), item("13", "1", 0)});
  // The chain must go on after a failure: only then is the download of "12" open for the next line
  // to answer.
  g.game.failRequest("uploads/c/11/thumbs/drawing.jpg");
  g.thumbArrives("12");
  g.thumbArrives("13", 404);
  ASSERT_EQ(g.thumbnails().size(), 1u);
  EXPECT_EQ(g.thumbnails()[0]->contentBounds().center().x, 70);
  // The first cell holds "12", the second item of the list. Opening by cell number would show "11"
  // with Ada Lovelace; the different name makes that mistake visible.
  g.tapThumbnail(0);
  EXPECT_EQ(g.game.currentScene(), "scene_galleryzoom");
  EXPECT_TRUE(g.game.shows("Grace Hopper"));
  EXPECT_TRUE(g.game.open("uploads/c/12/drawing.jpg"));
}

TEST(Gallery, LeavingWhileLoadingStopsTheChain) {
  GalleryGame g;
  g.enter();
  g.list({item("11", "1", 0), item("12", "1", 0)});
  g.game.app().key("back");
  EXPECT_EQ(g.game.currentScene(), "scene_sharemenu");
  g.thumbArrives("11");
  // The one download is the one made before leaving. Its arrival must not start the one for "12".
  EXPECT_EQ(g.downloads().size(), 1u);
  EXPECT_EQ(g.openDownloads(), 0u);
}

// Back on the gallery before an earlier visit's list or thumbnail came: neither touches this visit.
TEST(Gallery, AnEarlierVisitsRepliesNeverTouchTheNewOne) {
  GalleryGame g;
  g.enter();
  g.game.app().key("back");
  g.enter();
  // Two requests for the same address are open here, and this reply goes to the older one. Had the
  // new visit taken it, a download for "11" would be open on the next line.
  g.list({item("11", "1", 0), item("12", "1", 0)});  // the first visit's list
  EXPECT_EQ(g.openDownloads(), 0u);
  g.list({item("21", "1", 0), item("22", "1", 0)});
  EXPECT_EQ(g.downloads().size(), 1u);

  g.game.app().key("back");
  g.enter();
  g.thumbArrives("21");  // the second visit's first thumbnail
  // The thumbnail of "21" was asked for by a visit that has ended, so it gets no cell in this
  // grid, and "22" is not asked for.
  EXPECT_TRUE(g.thumbnails().empty());
  EXPECT_EQ(g.openDownloads(), 0u);  // and its chain ended
  g.list({item("31", "1", 0, "Alan Turing")});
  // Numbering starts again with each visit, so this download has the same file name as the one
  // "21" came in.
  EXPECT_EQ(g.downloads().back(), (std::pair<std::string, std::string>{
                                      "gallery1.jpg", "uploads/c/31/thumbs/drawing.jpg"}));
  g.thumbArrives("31");
  ASSERT_EQ(g.thumbnails().size(), 1u);
  g.tapThumbnail(0);
  EXPECT_TRUE(g.game.shows("Alan Turing"));
}

TEST(Gallery, ReturningFromThePictureViewBuildsTheGridAfresh) {
  GalleryGame g;
  g.enter();
  g.list({item("11", "1", 0), item("12", "1", 0)});
  g.thumbArrives("11");
  g.thumbArrives("12");
  // Index 1 is the second thumbnail, the drawing "12".
  g.tapThumbnail(1);
  ASSERT_EQ(g.game.currentScene(), "scene_galleryzoom");
  ASSERT_TRUE(g.game.tap("Back to gallery"));
  EXPECT_EQ(g.game.currentScene(), "scene_gallery");
  EXPECT_TRUE(g.game.soundsPlayed().empty());
  // The grid is empty until the new list comes; nothing is kept from before the picture view was
  // opened.
  EXPECT_TRUE(g.thumbnails().empty());
  g.list({item("12", "1", 0)});
  g.thumbArrives("12");
  EXPECT_EQ(g.thumbnails().size(), 1u);
  EXPECT_EQ(g.downloads().back().first, "gallery1.jpg");
}

TEST(Gallery, BackKeysAndCornerButtons) {
  struct Case {
    const char* name;
    std::string opens;
    Strings sounds;
  };
  // The two corner buttons click and the back key does not. The share button leads to the same
  // screen as the back key, so only the sound tells them apart here.
  const Case cases[] = {{"back key", "scene_sharemenu", {}},
                        {"menu button", "scene_menu", {"clickSound"}},
                        {"share button", "scene_sharemenu", {"clickSound"}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    GalleryGame g;
    g.enter();
    if (c.name == std::string("back key"))
      g.game.app().key("back");
    else if (c.name == std::string("menu button"))
      g.game.app().tapAt(22, 21);
    else
      g.game.app().tapAt(294, 24);
    EXPECT_EQ(g.game.currentScene(), c.opens);
    EXPECT_EQ(g.game.soundsPlayed(), c.sounds);
  }
}

namespace {

// What the picture view is opened with. Going by the values, `pcount` carries the drawing's id,
// `pidofme` the id of who drew it, and `pid` the link to the picture.
platform::SceneParams zoomOf(const std::string& id, const std::string& by,
                             const std::string& celeb = "Ada Lovelace") {
  return {{"pcount", id},
          {"pidofme", by},
          {"pid", "uploads/c/" + id + "/drawing.jpg"},
          {"celebname", celeb}};
}

// Null as long as no picture is shown: before the download arrives, and after one that failed.
platform::DisplayObject* picture(TestGame& game) {
  return game.app().ui().findNamed("picture");
}

}  // namespace

TEST(GalleryZoom, ShowsThePictureUnderTheHeading) {
  GalleryGame g;
  g.game.goTo("scene_galleryzoom", zoomOf("9", "1", "Ada Lovelace"));
  EXPECT_TRUE(g.game.shows("Ada Lovelace"));
  auto request = g.game.open("uploads/c/9/drawing.jpg");
  ASSERT_TRUE(request);
  // The drawing's id is part of the file name, so the files of two different drawings do not
  // overwrite each other.
  EXPECT_EQ(request->fileName, "maingallery_9.jpg");
  EXPECT_EQ(request->url, globals.baseurl + "uploads/c/9/drawing.jpg");
  EXPECT_EQ(request->headers.at("blobid"), "blob-1");
  EXPECT_FALSE(picture(g.game));
  g.game.replyText("uploads/c/9/drawing.jpg", 200, quillora::testing::jpegBytes(16, 16));
  auto* shown = picture(g.game);
  ASSERT_TRUE(shown);
  // The 16 by 16 picture is scaled up to a square of 280, with its left edge at 20 and its top at
  // 100.
  EXPECT_EQ(shown->contentBounds(), (platform::Rect{20, 100, 280, 280}));
}

TEST(GalleryZoom, ShareCaptionsSayWhoDrewIt) {
  struct Case {
    std::string by;
    std::string nameLine, caption;
  };
  // The drawer's id decides the wording: the signed-in player is "1", so "1" speaks of drawing
  // someone and "7" of being drawn.
  const Case cases[] = {{"1", "I made someone famous!", "I drew them as Ada Lovelace"},
                        {"7", "Someone made me famous!", "This is me as Ada Lovelace!"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.by);
    GalleryGame g;
    g.game.goTo("scene_galleryzoom", zoomOf("9", c.by));
    ASSERT_TRUE(g.game.tap("Share on Facebook"));
    ASSERT_TRUE(g.game.tap("Share on Facebook"));  // again: the dialog again
    const auto dialogs = g.game.facebook().callsOf("dialog");
    ASSERT_EQ(dialogs.size(), 2u);
    const std::string& website = buildSettings().website;
    EXPECT_EQ(dialogs[0].target, "feed");
    EXPECT_EQ(dialogs[0].params,
              (platform::FacebookParams{
                  {"app_id", globals.FB_App_ID},
                  {"redirect_uri", website},
                  {"link", website},
                  {"picture", globals.baseurl + "uploads/c/9/social/drawing.jpg"},
                  {"name", c.nameLine},
                  {"caption", c.caption},
                  {"description", "Quillora is the drawing game where you become a celebrity!"}}));
    // Sharing goes through the dialog alone; no separate Facebook request is made beside it.
    EXPECT_TRUE(g.game.facebook().callsOf("request").empty());
    EXPECT_EQ(g.game.soundsPlayed(), (Strings{"clickSound", "clickSound"}));
    EXPECT_EQ(g.game.currentScene(), "scene_galleryzoom");
  }
}

TEST(GalleryZoom, LateAndFailedPictures) {
  GalleryGame g;
  g.game.goTo("scene_galleryzoom", zoomOf("9", "1"));
  g.game.app().key("back");
  EXPECT_EQ(g.game.currentScene(), "scene_gallery");
  g.game.replyText("uploads/c/9/drawing.jpg", 200,
                   quillora::testing::jpegBytes(16, 16));  // after leaving
  g.game.goTo("scene_galleryzoom", zoomOf("10", "1", "Grace Hopper"));
  // The picture of "9" came while the gallery was up; it must not show under the next heading,
  // whose own download is still open.
  EXPECT_FALSE(picture(g.game));

  g.game.goTo("scene_gallery");
  g.game.goTo("scene_galleryzoom", zoomOf("11", "1"));
  g.game.replyText("uploads/c/10/drawing.jpg", 200,
                   quillora::testing::jpegBytes(16, 16));  // an earlier visit's
  EXPECT_FALSE(picture(g.game));
  g.game.failRequest("uploads/c/11/drawing.jpg");
  EXPECT_TRUE(g.game.shows("This picture could not be loaded."));

  g.game.goTo("scene_gallery");
  g.game.goTo("scene_galleryzoom", zoomOf("12", "1"));
  // The failure text of the visit before must be gone on entry, or a picture still loading would
  // look failed.
  EXPECT_FALSE(g.game.shows("This picture could not be loaded."));
  g.game.replyText("uploads/c/12/drawing.jpg", 404, "");
  EXPECT_TRUE(g.game.shows("This picture could not be loaded."));
}

// A drawing of the player with the record of how it was drawn offers "Replay" once the drawing
// shows: the strokes again over the player's own picture, with "2×" and "Skip" where "Replay"
// was, and "Replay" back at the end. The player's own drawings, drawn over someone else's
// picture, and drawings without a record offer nothing.
TEST(GalleryZoom, ADrawingOfThePlayerWithItsRecordOffersReplay) {
  // One stroke of three points, the last two seconds after the first. The three points are what
  // the canvas must hold once the replay is skipped.
  const std::string record = quillora::wire::encodeStrokeRecord(
      {{255, 0, 0, 100, {{600, 2000, 0}, {1200, 2000, 1000}, {1800, 2000, 2000}}}});
  struct Case {
    const char* what;
    std::string by;
    int status;
    bool offered;
  } cases[] = {
      {"a drawing of the player", "7", 200, true},
      {"one without a record", "7", 404, false},
      {"the player's own drawing", "1", 200, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    GalleryGame g;
    // Set before the screen opens, because the replay's background is this picture and is asked
    // for on entry.
    globals.playerimage = "uploads/p/1/photo.jpg";
    g.game.goTo("scene_galleryzoom", zoomOf("9", c.by));
    const bool mine = c.by == "1";
    // For the player's own drawing neither the record nor the photo is even requested; otherwise
    // both are asked for once, before it is known whether a record exists.
    EXPECT_EQ(g.game.made("usercontents/9/strokes").size(), mine ? 0u : 1u);
    EXPECT_EQ(g.game.made("uploads/p/1/photo.jpg").size(), mine ? 0u : 1u);
    if (!mine) {
      // The record is sent as the body even with 404, so that case shows that the status decides,
      // not the content.
      g.game.replyText("usercontents/9/strokes", c.status, record);
      g.game.replyText("uploads/p/1/photo.jpg", 200, quillora::testing::jpegBytes(16, 16));
    }
    EXPECT_FALSE(g.game.shows("Replay"));  // not before the drawing itself
    g.game.replyText("uploads/c/9/drawing.jpg", 200, quillora::testing::jpegBytes(16, 16));
    EXPECT_EQ(g.game.shows("Replay"), c.offered);
    EXPECT_TRUE(g.game.shows("Share on Facebook"));
    if (!c.offered) continue;
    ASSERT_TRUE(g.game.tap("Replay"));
    auto* canvas = g.game.app().ui().findNamed("replaycanvas");
    ASSERT_TRUE(canvas);
    // The same place as the still picture, so the strokes lie exactly where the drawing was.
    EXPECT_EQ(canvas->contentBounds(), (platform::Rect{20, 100, 280, 280}));
    EXPECT_FALSE(g.game.shows("Replay"));
    EXPECT_TRUE(g.game.shows("2×"));
    ASSERT_TRUE(g.game.tap("Skip"));
    EXPECT_TRUE(g.game.shows("Replay"));
    EXPECT_FALSE(g.game.shows("Skip"));
    // Skipping puts the remaining points on the canvas at once, with no time passing, and the
    // finished strokes stay there after "Replay" is back.
    EXPECT_EQ(dynamic_cast<platform::Canvas*>(canvas)->strokes().at(0).points.size(), 3u);
    ASSERT_TRUE(g.game.tap("Share on Facebook"));
    EXPECT_EQ(g.game.facebook().callsOf("dialog").size(), 1u);
  }
}
