// The drawing canvas: the picture beneath the strokes, which touches draw, the colour and the
// brush, the strip, "More Colors" and the shop, "Undo", "Erase" and "Send" with its upload, and
// the drawing kept on the device until it is sent.
#include <array>
#include <cmath>
#include <fstream>
#include <functional>
#include <iterator>

#include "draw_fixture.h"
#include "picture_bytes.h"
#include "quillora/stroke_record.h"
#include "storage/storage.h"

using namespace drawtest;

namespace {

// Compares channel by channel with a tolerance of 12, because JPEG is lossy and a flat colour does
// not come back exact. Against {255, 0, 0}, {246, 9, 4} passes, while a red of 242 is 13 away and
// fails.
bool near(std::array<int, 3> got, std::array<int, 3> want) {
  for (int i = 0; i < 3; ++i)
    if (std::abs(got[i] - want[i]) > 12) return false;
  return true;
}

// Binary mode keeps the bytes as they are on disk, so the result can be compared with an upload. A
// file that cannot be opened reads as an empty string.
std::string fileOf(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// The names of a multipart body's parts, in order.
std::vector<std::string> partNames(const std::string& body) {
  std::vector<std::string> names;
  const std::string key = "form-data; name=\"";
  // The key includes "form-data; ", so the filename attribute of a file part is not taken for a
  // part name. Each search resumes where the last name began, past the key just found, so the loop
  // moves forward and ends.
  for (auto at = body.find(key); at != std::string::npos; at = body.find(key, at)) {
    at += key.size();
    names.push_back(body.substr(at, body.find('"', at) - at));
  }
  return names;
}

// The text of field `name` in a multipart body.
std::string field(const std::string& body, const std::string& name) {
  // The closing quote is part of the search, so only the whole name matches: "value" would not
  // find a part named "value2".
  const auto header = body.find("form-data; name=\"" + name + "\"");
  // A marker instead of an empty string, so that an absent field and a field sent empty fail
  // differently.
  if (header == std::string::npos) return "<none>";
  // A blank line ends the part's headers; the 4 steps over its "\r\n\r\n" to the first byte of the
  // value.
  const auto start = body.find("\r\n\r\n", header) + 4;
  // The value runs to the first line break followed by "--", which opens the next boundary. A
  // value holding that sequence itself would come back cut short, and this matters for the JPEG
  // bytes too.
  return body.substr(start, body.find("\r\n--", start) - start);
}

}  // namespace

TEST(Draw, EntryDownloadsThePictureAndShowsTheTarget) {
  Draw d;
  d.enter();
  EXPECT_EQ(globals.drawing, 1);
  EXPECT_EQ(globals.hidebigpic, 0);
  EXPECT_TRUE(d.game.shows("Make Bea into"));
  EXPECT_TRUE(d.game.shows("Ada Lovelace"));
  for (const char* label : {"Undo", "Erase", "Send"}) EXPECT_TRUE(d.game.shows(label)) << label;
  EXPECT_FALSE(d.panelShows());
  auto download = d.game.open(kPicture);
  ASSERT_TRUE(download);
  EXPECT_TRUE(download->isDownload);
  EXPECT_EQ(download->url, globals.baseurl + kPicture);
  EXPECT_EQ(download->fileName, "theirphoto.jpg");
  EXPECT_EQ(download->folder, platform::Folder::Temporary);
  EXPECT_EQ(download->headers, *globals.authheads);
  // The canvas is there before its picture, so the player can draw while the download is still
  // open.
  ASSERT_TRUE(d.canvas());
  EXPECT_FALSE(d.canvas()->picture());

  d.pictureArrives();
  ASSERT_TRUE(d.canvas()->picture());
  // The 640-pixel square is shown at 320 x 320, from y 105 down to y 425. The pixel positions
  // checked in the send test follow from this rectangle.
  EXPECT_EQ(d.canvas()->picture()->contentBounds(), (platform::Rect{0, 105, 320, 320}));
}

// What touches leave on the screen, with the brush panel shown or not.
TEST(Draw, TouchesInsideTheOpenAreaDraw) {
  using P = TouchPhase;
  struct Touch {
    P phase;
    double x, y;
  };
  struct Case {
    const char* what;
    bool panel;
    std::vector<Touch> touches;
    // The strokes expected after the last touch. Several rows never send Ended, so they also show
    // that a stroke is on the canvas from Began on; in the tap and drag rows, an Ended at the last
    // point adds no second point.
    std::vector<Points> strokes;
  } cases[] = {
      {"a tap leaves a dot", false, {{P::Began, 100, 200}, {P::Ended, 100, 200}}, {{{100, 200}}}},
      {"a drag leaves a line",
       false,
       {{P::Began, 100, 200}, {P::Moved, 120, 210}, {P::Moved, 140, 220}, {P::Ended, 140, 220}},
       {{{100, 200}, {120, 210}, {140, 220}}}},
      {"x 280 beside the hidden panel", false, {{P::Began, 280, 200}}, {{{280, 200}}}},
      {"x 280 on the shown panel", true, {{P::Began, 280, 200}, {P::Ended, 280, 200}}, {}},
      {"x 270 beside the shown panel", true, {{P::Began, 270, 200}}, {{{270, 200}}}},
      {"y 110 and 420 are outside", false, {{P::Began, 100, 110}, {P::Began, 100, 420}}, {}},
      {"a touch that began on the top row draws nothing",
       false,
       {{P::Began, 160, 40}, {P::Moved, 160, 200}, {P::Ended, 160, 250}},
       {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Draw d;
    d.enter();
    d.pictureArrives();
    if (c.panel) {
      ASSERT_TRUE(d.game.tapNamed("brushpick"));
    }
    EXPECT_EQ(d.panelShows(), c.panel);
    // Phases are sent one by one instead of through stroke(), which always finishes with Ended and
    // begins only at its first point. The area that takes strokes is narrower than the picture: y
    // 110 and y 420 both lie within 105 to 425, yet neither draws.
    for (const auto& t : c.touches) d.touch(t.phase, t.x, t.y);
    EXPECT_EQ(d.strokes(), c.strokes);
  }
}

TEST(Draw, UndoAndEraseRemoveStrokesAndPlayTheClickOnly) {
  Draw d;
  d.enter();
  d.pictureArrives();
  // Undo on an empty canvas is harmless but still clicks.
  ASSERT_TRUE(d.game.tap("Undo"));
  EXPECT_EQ(d.sounds(), std::vector<std::string>{"clickSound"});
  EXPECT_TRUE(d.strokes().empty());

  d.tapAt(100, 200);
  ASSERT_TRUE(d.game.tap("Undo"));
  EXPECT_TRUE(d.strokes().empty());

  d.stroke({{50, 150}, {60, 160}});
  d.stroke({{200, 300}, {210, 300}});
  // Undo takes away the whole latest stroke, not its last point, and leaves the earlier one
  // untouched.
  ASSERT_TRUE(d.game.tap("Undo"));
  EXPECT_EQ(d.strokes(), (std::vector<Points>{{{50, 150}, {60, 160}}}));
  d.stroke({{200, 300}, {210, 300}});
  ASSERT_TRUE(d.game.tap("Erase"));
  EXPECT_TRUE(d.strokes().empty());
  EXPECT_TRUE(d.canvas()->picture());
  // Erase cannot be undone: the strokes stay gone, and neither button touches the picture.
  ASSERT_TRUE(d.game.tap("Undo"));
  EXPECT_TRUE(d.strokes().empty());
  EXPECT_TRUE(d.canvas()->picture());
  // The list of sounds grows over the whole test: four taps on Undo and one on Erase make five.
  // The strokes drawn in between add none.
  EXPECT_EQ(d.sounds(), std::vector<std::string>(5, "clickSound"));
}

TEST(Draw, ColourAndBrushAreTheLastTappedForTheRestOfTheRun) {
  Draw d;
  d.enter();
  d.tapAt(100, 200);
  ASSERT_EQ(d.canvas()->strokes().size(), 1u);
  EXPECT_EQ(d.canvas()->strokes()[0].color, kWhite);
  EXPECT_EQ(d.canvas()->strokes()[0].width, 10);

  ASSERT_TRUE(d.game.tapNamed("swatch1"));
  ASSERT_TRUE(d.game.tapNamed("brushpick"));
  ASSERT_TRUE(d.game.tapNamed("brush_xl"));
  EXPECT_FALSE(d.panelShows());  // a brush chosen, the panel goes
  EXPECT_EQ(d.sounds(), std::vector<std::string>(2, "clickSound"));  // the picker plays none
  d.tapAt(300, 300);  // where the panel was draws again
  ASSERT_EQ(d.canvas()->strokes().size(), 2u);
  EXPECT_EQ(d.canvas()->strokes()[1].width, 25);
  ASSERT_TRUE(d.game.tapNamed("brushpick"));
  ASSERT_TRUE(d.game.tapNamed("brush_small"));
  ASSERT_TRUE(d.game.tapNamed("swatch2"));

  // Away and back: the drawing as it was left, a new download, the colour and brush of the last
  // visit.
  ASSERT_TRUE(d.game.tapNamed("images/optionsButton.png"));
  EXPECT_EQ(d.game.currentScene(), "scene_menu");
  EXPECT_EQ(globals.drawing, 0);
  EXPECT_EQ(globals.hidebigpic, 1);
  d.enter("Grace Hopper");
  EXPECT_EQ(d.strokes().size(), 2u);
  EXPECT_FALSE(d.panelShows());
  EXPECT_EQ(d.downloads(), 2u);
  EXPECT_TRUE(d.game.shows("Grace Hopper"));
  d.tapAt(100, 250);
  ASSERT_EQ(d.canvas()->strokes().size(), 3u);
  EXPECT_EQ(d.canvas()->strokes()[2].color, platform::Color::rgb(0, 0, 1));
  EXPECT_EQ(d.canvas()->strokes()[2].width, 5);
}

// The drawing of a session is kept on the device as each finger lifts, and comes back on the
// next visit however the player left: strokes, colours and widths, over the new picture.
TEST(Draw, ADrawingLeftUnsentComesBackWhicheverWayThePlayerLeft) {
  const std::pair<const char*, std::function<void(Draw&)>> ways[] = {
      {"the back key", [](Draw& d) { d.game.app().key("back"); }},
      {"the menu button", [](Draw& d) { d.game.tapNamed("images/optionsButton.png"); }},
      {"the share button", [](Draw& d) { d.game.tapNamed("images/shareButton.png"); }},
  };
  for (const auto& [way, leave] : ways) {
    SCOPED_TRACE(way);
    Draw d;
    d.enter();
    d.pictureArrives();
    ASSERT_TRUE(d.game.tapNamed("swatch1"));
    d.stroke({{60, 200}, {100, 210}, {140, 200}});
    ASSERT_TRUE(d.game.tapNamed("brushpick"));
    ASSERT_TRUE(d.game.tapNamed("brush_xl"));
    d.game.advance(500);
    d.stroke({{150, 300}});
    const std::vector<platform::Stroke> drawn = d.canvas()->strokes();
    ASSERT_GE(drawn.at(1).times.at(0), 500);  // when each point came comes back too
    leave(d);
    ASSERT_NE(d.game.currentScene(), "scene_draw");
    d.enter("Grace Hopper");
    ASSERT_EQ(d.canvas()->strokeCount(), 2u);
    for (std::size_t i = 0; i < drawn.size(); ++i) {
      EXPECT_EQ(d.canvas()->strokes()[i].points, drawn[i].points);
      EXPECT_EQ(d.canvas()->strokes()[i].color, drawn[i].color);
      EXPECT_EQ(d.canvas()->strokes()[i].width, drawn[i].width);
      EXPECT_EQ(d.canvas()->strokes()[i].times, drawn[i].times);
    }
    EXPECT_FALSE(d.canvas()->picture());
    d.pictureArrives();  // beneath the strokes that came back
    EXPECT_TRUE(d.canvas()->picture());
    EXPECT_EQ(d.canvas()->strokeCount(), 2u);
  }
}

// Kept at once, as the game may be closed at any moment: when a finger lifts, in the area or
// outside it, and after "Undo" and "Erase", which leaves nothing to keep.
TEST(Draw, TheDrawingIsKeptAsSoonAsAFingerLifts) {
  Draw d;
  d.enter();
  d.touch(TouchPhase::Began, 100, 200);
  d.touch(TouchPhase::Moved, 120, 200);
  EXPECT_FALSE(readUnsentDrawing("31"));  // the finger is still down
  d.touch(TouchPhase::Ended, 120, 200);
  ASSERT_TRUE(readUnsentDrawing("31"));
  EXPECT_EQ(readUnsentDrawing("31")->at(0).points, (Points{{100, 200}, {120, 200}}));

  d.touch(TouchPhase::Began, 100, 300);
  d.touch(TouchPhase::Moved, 100, 400);
  d.touch(TouchPhase::Moved, 160, 300);
  d.touch(TouchPhase::Ended, 160, 105);  // lifted above the area
  EXPECT_EQ(readUnsentDrawing("31")->size(), 2u);
  ASSERT_TRUE(d.game.tap("Undo"));
  EXPECT_EQ(readUnsentDrawing("31")->size(), 1u);
  ASSERT_TRUE(d.game.tap("Erase"));
  EXPECT_FALSE(readUnsentDrawing("31"));
  d.game.app().key("back");
  d.enter();
  EXPECT_TRUE(d.strokes().empty());
}

// Each session keeps its own drawing; a drawing sent is dropped, also when the reply comes after
// the player left, and one that did not go stays.
TEST(Draw, EachSessionKeepsItsOwnUntilItIsSent) {
  Draw d;
  d.enter();
  d.stroke({{60, 200}, {100, 200}});
  d.game.app().key("back");
  globals.insession = "32";
  d.enter();
  EXPECT_TRUE(d.strokes().empty());
  d.stroke({{60, 300}});
  d.game.app().key("back");

  globals.insession = "31";
  d.enter();
  EXPECT_EQ(d.strokes(), (std::vector<Points>{{{60, 200}, {100, 200}}}));
  d.pictureArrives();
  ASSERT_TRUE(d.game.tap("Send"));
  d.game.failRequest("usercontents");
  ASSERT_TRUE(d.game.app().answerAlert(1));
  d.game.app().key("back");
  d.enter();
  EXPECT_EQ(d.strokes().size(), 1u);  // not sent: still there
  d.pictureArrives();
  ASSERT_TRUE(d.game.tap("Send"));
  d.game.app().key("back");
  d.game.reply("usercontents", 200, {{"items", {{"link", "u/d/9/drawing.jpg"}}}});
  EXPECT_FALSE(readUnsentDrawing("31"));
  EXPECT_TRUE(readUnsentDrawing("32"));
  d.enter();
  EXPECT_TRUE(d.strokes().empty());
}

// What lies in a session's place and is not a drawing this canvas made starts a blank one.
TEST(Draw, AKeptDrawingThatIsNotOneIsIgnored) {
  const std::pair<const char*, std::vector<platform::Stroke>> drawings[] = {
      {"a point on the top row", {{kWhite, 10, {{100, 200}, {100, 60}}}}},
      {"a point on the buttons", {{kWhite, 10, {{100, 450}}}}},
      {"a point on the area's edge", {{kWhite, 10, {{0, 200}}}}},
  };
  for (const auto& [what, strokes] : drawings) {
    SCOPED_TRACE(what);
    Draw d;
    ASSERT_TRUE(writeUnsentDrawing("31", strokes));
    d.enter();
    EXPECT_TRUE(d.strokes().empty());
    d.tapAt(100, 200);
    EXPECT_EQ(d.strokes().size(), 1u);
  }
  Draw d;
  d.enter();
  d.tapAt(100, 200);
  d.game.app().key("back");
  const auto folder = d.game.engine().files().dir(platform::Folder::Documents) / "unsent";
  for (const auto& file : std::filesystem::directory_iterator(folder))
    std::ofstream(file.path(), std::ios::binary) << "not a drawing";
  d.enter();
  EXPECT_TRUE(d.strokes().empty());
}

TEST(Draw, APictureThatComesAfterLeavingIsNotShown) {
  Draw d;
  d.enter();
  d.game.app().key("back");
  EXPECT_EQ(d.game.currentScene(), "scene_menu");
  // Delivered while the menu shows and before the second entry makes its own request, so the reply
  // can only belong to the first visit.
  d.pictureArrives();  // the first visit's
  d.enter();
  EXPECT_FALSE(d.canvas()->picture());
  d.pictureArrives();  // this visit's
  EXPECT_TRUE(d.canvas()->picture());

  d.game.app().key("back");
  d.enter();
  // Without a picture the canvas still takes strokes.
  d.game.failRequest(kPicture);
  EXPECT_FALSE(d.canvas()->picture());
  d.tapAt(100, 200);
  EXPECT_EQ(d.strokes().size(), 1u);
}

TEST(Draw, TheStripShowsEveryPaintColourAndMoreColorsUntilThePaintIsOwned) {
  struct Case {
    bool owned;
    std::size_t swatches;
    std::vector<double> rightStops, leftStops;
  } cases[] = {
      {false, 6, {-160, -160}, {0}},
      {true, 18, {-200, -400, -520, -520}, {-320, -120, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.swatches);
    Draw d;
    if (c.owned) {
      globals.extrapaint = 1;
      installExtraColors(globals.paintcolors);
    }
    d.enter();
    EXPECT_EQ(d.namedAll("swatch" + std::to_string(c.swatches)).size(), 1u);
    EXPECT_TRUE(d.namedAll("swatch" + std::to_string(c.swatches + 1)).empty());
    EXPECT_EQ(d.namedAll("More Colors").size(), c.owned ? 0u : 1u);
    auto* strip = dynamic_cast<platform::ScrollView*>(d.named("strip").at(0));
    for (double stop : c.rightStops) {
      ASSERT_TRUE(d.game.tapNamed("arrow-right"));
      d.game.advance(900);
      EXPECT_EQ(strip->offset().x, stop);
    }
    for (double stop : c.leftStops) {
      ASSERT_TRUE(d.game.tapNamed("arrow-left"));
      d.game.advance(900);
      EXPECT_EQ(strip->offset().x, stop);
    }
    EXPECT_TRUE(d.sounds().empty());
  }
}

// A drag lets the strip go on whole swatches, so no sliver of one shows at the window's edge; an
// arrow then pages on from there.
TEST(Draw, ADraggedStripComesToRestOnWholeSwatches) {
  struct Case {
    double drag, rest, afterRight;
  } cases[] = {{-70, -80, -280}, {-50, -40, -240}, {-15, 0, -200}, {-900, -520, -520}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.drag);
    Draw d;
    globals.extrapaint = 1;
    installExtraColors(globals.paintcolors);
    d.enter();
    auto* strip = dynamic_cast<platform::ScrollView*>(d.named("strip").at(0));
    const auto at = strip->contentBounds();
    const double y = at.y + at.height / 2, x = at.x + 150;
    d.touch(TouchPhase::Began, x, y);
    d.touch(TouchPhase::Moved, x + c.drag / 2, y);
    d.touch(TouchPhase::Moved, x + c.drag, y);
    d.touch(TouchPhase::Ended, x + c.drag, y);
    d.game.advance(500);
    EXPECT_EQ(strip->offset().x, c.rest);
    ASSERT_TRUE(d.game.tapNamed("arrow-right"));
    d.game.advance(900);
    EXPECT_EQ(strip->offset().x, c.afterRight);
  }
}

TEST(Draw, TwoQuickArrowTapsMoveTheStripTwoPages) {
  Draw d;
  globals.extrapaint = 1;
  installExtraColors(globals.paintcolors);
  d.enter();
  auto* strip = dynamic_cast<platform::ScrollView*>(d.named("strip").at(0));
  ASSERT_TRUE(d.game.tapNamed("arrow-right"));
  // The first scroll is still under way at the second tap. That tap must add its 200 to where the
  // strip is heading, not to where it is at that moment, or the strip would stop short of -400.
  d.game.advance(100);
  ASSERT_TRUE(d.game.tapNamed("arrow-right"));
  d.game.advance(900);
  EXPECT_EQ(strip->offset().x, -400);
}

// The shop's close brings the canvas back as the player left it: the brush panel open or not,
// the strip where it was scrolled to.
TEST(Draw, MoreColorsOpensTheShopAndItsCloseBringsTheDrawingBack) {
  for (bool bought : {false, true})
    for (bool panelOpen : {false, true}) {
      SCOPED_TRACE(std::string(bought ? "bought" : "cancelled") + (panelOpen ? ", panel" : ""));
      Draw d;
      d.sellPaint = bought;
      d.enter();
      d.pictureArrives();
      d.tapAt(100, 200);
      if (panelOpen) {
        ASSERT_TRUE(d.game.tapNamed("brushpick"));
      }
      EXPECT_FALSE(d.game.shows("More Colors"));  // after the six colours, past the strip's end
      ASSERT_TRUE(d.game.tapNamed("arrow-right"));
      d.game.advance(900);
      const double scrolled =
          dynamic_cast<platform::ScrollView*>(d.named("strip").at(0))->offset().x;
      ASSERT_LT(scrolled, 0);
      ASSERT_TRUE(d.game.tap("More Colors"));
      EXPECT_EQ(d.sounds(), std::vector<std::string>{"clickSound"});
      ASSERT_TRUE(d.game.engine().scenes().overlayOpen());
      EXPECT_TRUE(d.named("canvas").empty());
      EXPECT_TRUE(d.named("tools").empty());
      d.game.advance(500);
      d.game.engine().scenes().hideOverlay();
      d.game.advance(500);
      EXPECT_FALSE(d.game.engine().scenes().overlayOpen());
      EXPECT_EQ(d.game.currentScene(), "scene_draw");
      EXPECT_EQ(d.strokes().size(), 1u);
      EXPECT_EQ(d.panelShows(), panelOpen);
      d.touch(TouchPhase::Began, 280, 200);  // on the panel nothing is drawn
      EXPECT_EQ(d.strokes().size(), panelOpen ? 1u : 2u);
      EXPECT_EQ(d.namedAll("More Colors").size(), bought ? 0u : 1u);
      EXPECT_EQ(d.namedAll("swatch18").size(), bought ? 1u : 0u);
      EXPECT_EQ(dynamic_cast<platform::ScrollView*>(d.named("strip").at(0))->offset().x, scrolled);
    }
}

// The game's own shop over the canvas: the paint bought, the strip holds every colour.
TEST(Draw, PaintBoughtInTheShopFillsTheStrip) {
  Draw d(true);
  globals.coincount = 300;
  d.enter();
  d.pictureArrives();
  d.tapAt(100, 200);
  ASSERT_TRUE(d.game.tapNamed("arrow-right"));
  d.game.advance(900);
  ASSERT_TRUE(d.game.tap("More Colors"));
  d.game.reply("purchases/player/1", 200, {{"error", false}, {"items", json::array()}});
  d.game.advance(platform::SceneManager::overlayInMs + 50);
  ASSERT_TRUE(d.game.tap("250 coins"));
  ASSERT_TRUE(d.game.tap("OK, Buy now"));
  d.game.reply("inventories/1/7/1", 200,
               {{"error", false}, {"items", {{"item_id", "7"}, {"value", "1"}}}});
  d.game.reply("inventories/1/2/50", 200,
               {{"error", false}, {"items", {{"item_id", "2"}, {"value", "50"}}}});
  d.game.advance(platform::SceneManager::overlayOutMs + 50);
  EXPECT_FALSE(d.game.engine().scenes().overlayOpen());
  EXPECT_EQ(d.namedAll("swatch18").size(), 1u);
  EXPECT_TRUE(d.namedAll("More Colors").empty());
  EXPECT_FALSE(d.panelShows());  // as the player left it
  EXPECT_EQ(d.strokes().size(), 1u);
  EXPECT_TRUE(d.canvas()->picture());
}

// The drawing layer goes to group.jpg and up as the turn's drawing: the file first, then the
// fields in their order, with the multipart content type and the player's headers.
TEST(Draw, SendUploadsTheDrawingOnceAndSetsTheNotice) {
  Draw d;
  d.enter();
  ASSERT_TRUE(d.game.tapNamed("swatch1"));
  d.stroke({{60, 200}, {100, 200}, {140, 200}});
  d.pictureArrives(platform::Color::rgb(0, 0, 1));  // late: beneath the red stroke
  ASSERT_TRUE(d.game.tap("Send"));
  ASSERT_TRUE(d.game.tap("Send"));
  EXPECT_EQ(d.sounds(), std::vector<std::string>(2, "clickSound"));  // the swatch, one send
  const auto uploads = d.uploads();
  ASSERT_EQ(uploads.size(), 1u);
  const auto& upload = uploads[0];
  EXPECT_EQ(upload.url, globals.baseurl + "usercontents");
  ASSERT_TRUE(upload.body);
  const std::string& body = *upload.body;
  EXPECT_EQ(partNames(body),
            (std::vector<std::string>{"file", "byplayer_id", "ofplayer_id", "gamesession_id",
                                      "question_id", "value", "status", "strokes"}));
  // After the six fields, how it was drawn: the one red stroke, its points to a tenth.
  const auto record = quillora::wire::decodeStrokeRecord(field(body, "strokes"));
  ASSERT_EQ(record.fault, "");
  ASSERT_EQ(record.strokes.size(), 1u);
  const auto& stroke = record.strokes[0];
  EXPECT_EQ((std::vector<int>{stroke.r, stroke.g, stroke.b, stroke.width}),
            (std::vector<int>{255, 0, 0, 100}));
  ASSERT_EQ(stroke.points.size(), 3u);
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(stroke.points[i].x, 600 + 400 * static_cast<int>(i));
    EXPECT_EQ(stroke.points[i].y, 2000);
  }
  EXPECT_EQ(stroke.points[0].t, 0);
  EXPECT_LE(stroke.points[1].t, stroke.points[2].t);
  for (const auto& [name, value] :
       std::vector<std::pair<std::string, std::string>>{{"byplayer_id", "1"},
                                                        {"ofplayer_id", "7"},
                                                        {"gamesession_id", "31"},
                                                        {"question_id", "12"},
                                                        {"value", "12"},
                                                        {"status", "0"}})
    EXPECT_EQ(field(body, name), value) << name;
  EXPECT_NE(body.find("filename=\"drawing.jpg\"\r\nContent-Type: image/jpeg"), std::string::npos);
  EXPECT_EQ(upload.headers.at("Authorization"), globals.authheads->at("Authorization"));
  EXPECT_EQ(upload.headers.at("Content-Type").rfind("multipart/form-data; boundary=", 0), 0u);

  // What went up is group.jpg: the picture's square with the stroke in front of the picture.
  const auto group = d.game.app().engine().files().path("group.jpg", platform::Folder::Documents);
  ASSERT_TRUE(group);
  const std::string jpeg = fileOf(*group);
  EXPECT_EQ(field(body, "file"), jpeg);
  const auto drawing = quillora::testing::decodeJpeg(jpeg);
  ASSERT_EQ(drawing.width, 640);
  ASSERT_EQ(drawing.height, 640);
  EXPECT_TRUE(near(drawing.at(200, 190), {255, 0, 0}));  // (100, 200) on the screen
  EXPECT_TRUE(near(drawing.at(200, 400), {0, 0, 255}));

  EXPECT_TRUE(d.entered["scene_alert"].empty());
  d.game.reply("usercontents", 200, {{"error", false}, {"items", {{"link", "u/d/9/drawing.jpg"}}}});
  EXPECT_EQ(d.entered["scene_alert"].size(), 1u);
  EXPECT_EQ(globals.contentchanged, 1);
  EXPECT_EQ(globals.flashtype, "informing");
  EXPECT_EQ(globals.flashtext, "Drawing sent, now wait for them to guess!");
  EXPECT_EQ(globals.nextaction, "menu");
  EXPECT_EQ(globals.justdrew, "Ada Lovelace");
  EXPECT_EQ(globals.picalertlink, globals.baseurl + "u/d/9/drawing.jpg");
  EXPECT_TRUE(d.posts("gamesessions").empty());  // the upload alone ends the turn
}

// A send that did not go through says so and leaves the drawing to send again.
TEST(Draw, AFailedSendLetsThePlayerSendAgain) {
  // Each case answers the open upload in its own way, and all must end alike. A status of 200 is
  // not enough without a link, nor is a link enough under a status of 500.
  const std::pair<const char*, std::function<void(TestGame&)>> cases[] = {
      {"no reply", [](TestGame& t) { t.failRequest("usercontents"); }},
      {"refused",
       [](TestGame& t) {
         t.reply("usercontents", 409, {{"error", "not your turn"}});
       }},
      {"not JSON", [](TestGame& t) { t.replyText("usercontents", 200, "<html>"); }},
      {"no link",
       [](TestGame& t) {
         t.reply("usercontents", 200, {{"items", json::object()}});
       }},
      {"error with a link",
       [](TestGame& t) {
         t.reply("usercontents", 500, {{"items", {{"link", "u/d.jpg"}}}});
       }},
  };
  for (const auto& [what, reply] : cases) {
    SCOPED_TRACE(what);
    Draw d;
    d.enter();
    d.pictureArrives();
    d.tapAt(100, 200);
    ASSERT_TRUE(d.game.tap("Send"));
    reply(d.game);
    EXPECT_EQ(d.game.currentScene(), "scene_draw");
    const auto alerts = d.game.app().alerts();
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0].title, "Drawing not sent");
    EXPECT_EQ(d.strokes().size(), 1u);
    EXPECT_FALSE(globals.flashtext);
    // The alert is answered before Send is tapped again.
    ASSERT_TRUE(d.game.app().answerAlert(1));
    ASSERT_TRUE(d.game.tap("Send"));
    // A failed send must lift the block on repeated taps, or this would still be one.
    EXPECT_EQ(d.uploads().size(), 2u);
    d.game.reply("usercontents", 200, {{"items", {{"link", "u/d/9/drawing.jpg"}}}});
    EXPECT_EQ(d.entered["scene_alert"].size(), 1u);
  }
}

// The other player removed the game while this turn was open: nothing to send again, nor to keep.
TEST(Draw, ASendToAGameNoLongerThereSaysTheGameHasEnded) {
  Draw d;
  d.enter();
  d.pictureArrives();
  d.stroke({{60, 200}, {100, 230}, {140, 200}});
  ASSERT_TRUE(readUnsentDrawing(*globals.insession));
  ASSERT_TRUE(d.game.tap("Send"));
  d.game.reply("usercontents", 404, {{"error", true}, {"message", "no such game session"}});
  EXPECT_EQ(d.game.currentScene(), "scene_alert");
  EXPECT_EQ(globals.flashtext, "This game has ended: the other player removed it.");
  EXPECT_EQ(globals.nextaction, "menu");
  EXPECT_TRUE(d.game.app().alerts().empty());
  EXPECT_FALSE(readUnsentDrawing(*globals.insession));
}

// A send without an answer may have reached the server all the same: the menu is to ask it rather
// than offer the turn again from its list, and "Send" again sends the very bytes sent before,
// which the server knows for the drawing it kept.
TEST(Draw, AFailedSendHasTheMenuAskTheServerAndSendsTheSameBytesAgain) {
  Draw d;
  d.enter();
  d.pictureArrives();
  d.stroke({{60, 200}, {100, 230}, {140, 200}});
  globals.contentchanged = 0;
  ASSERT_TRUE(d.game.tap("Send"));
  d.game.failRequest("usercontents");
  EXPECT_EQ(globals.contentchanged, 1);
  ASSERT_TRUE(d.game.app().answerAlert(1));
  ASSERT_TRUE(d.game.tap("Send"));
  const auto uploads = d.uploads();
  ASSERT_EQ(uploads.size(), 2u);
  EXPECT_EQ(field(*uploads[1].body, "file"), field(*uploads[0].body, "file"));
}

TEST(Draw, NothingToCaptureSendsNothingAndNoEarlierDrawing) {
  Draw d;
  d.enter();
  d.game.failRequest(kPicture);
  // A stale file is planted where Send writes its capture, so uploading whatever lies there would
  // be caught. The temporary stream closes at the end of the statement, before the tap.
  std::ofstream(*d.game.app().engine().files().path("group.jpg", platform::Folder::Documents))
      << "an earlier drawing";
  ASSERT_TRUE(d.game.tap("Send"));
  EXPECT_TRUE(d.uploads().empty());
  EXPECT_EQ(d.game.app().alerts().size(), 1u);
}

TEST(Draw, AReplyAfterLeavingStillEndsTheTurnButStaysOnTheMenu) {
  Draw d;
  d.enter();
  d.pictureArrives();
  // No stroke is drawn: the picture alone is enough to send.
  ASSERT_TRUE(d.game.tap("Send"));
  d.game.app().key("back");
  d.game.reply("usercontents", 200, {{"items", {{"link", "u/d/9/drawing.jpg"}}}});
  EXPECT_EQ(d.game.currentScene(), "scene_menu");
  EXPECT_TRUE(d.entered["scene_alert"].empty());
  // The turn's result is recorded even though the notice is not opened over the menu.
  EXPECT_EQ(globals.contentchanged, 1);
}

// Long names are set smaller, then cut, but never reach under the corner buttons.
TEST(Draw, HeadersStayBetweenTheCornerButtons) {
  struct Case {
    // An empty invitation means the exact wording is not checked, only that the line still starts
    // with "Make " and ends with " into" when the name between them is cut.
    std::string opponent, celebrity, invitation;
  } cases[] = {
      {"Bea", "Ada Lovelace", "Make Bea into"},
      {"Bartholomew Fitzgerald-Smythe", "Maximilian Alexander Featherstonehaugh-Fiennes", ""},
      {std::string(200000, 'W'), std::string(200000, 'W'), ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.opponent.substr(0, 20));
    Draw d;
    // Set before enter(), which builds the headers from it.
    globals.playingwith = c.opponent;
    d.enter(c.celebrity);
    const auto headers = d.shownBy("header");
    ASSERT_EQ(headers.size(), 2u);
    if (!c.invitation.empty()) {
      EXPECT_EQ(headers[0], c.invitation);
    }
    EXPECT_EQ(headers[0].rfind("Make ", 0), 0u);
    EXPECT_EQ(headers[0].substr(headers[0].size() - 5), " into");
    for (auto* header : d.named("header")) {
      auto* text = dynamic_cast<platform::Text*>(header);
      auto probe = platform::Text::create(text->text(), text->style());
      auto style = text->style();
      // Without the wrap width the probe measures the text on a single line; a wrapped text could
      // pass as narrow while running over several lines.
      style.wrapWidth.reset();
      probe->setStyle(style);
      EXPECT_LE(probe->width(), 216) << text->text();
      // Shrinking stops at 12; a name still too wide at that size has to be cut.
      EXPECT_GE(text->style().size, 12);
    }
  }
}
