// The picture view: one drawing of the gallery, large, under the celebrity's name, to share on
// Facebook. The picture is downloaded on every visit; one that arrives after the screen was left,
// or after it was entered again for another picture, is not shown. A drawing of the player that
// came with the record of how it was drawn offers "Replay": it is played again over the player's
// own picture, which it was drawn on (scenes/drawing_replay.h).
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "api/pictures.h"
#include "api/protocol.h"
#include "api/stroke_record.h"
#include "globals.h"
#include "log.h"
#include "platform/engine.h"
#include "platform/scene.h"
#include "platform/widgets.h"
#include "play/clip.h"
#include "scenes/drawing_replay.h"
#include "scenes/furniture.h"
#include "scenes/scene_names.h"
#include "services.h"
#include "social/facebook_share.h"

namespace {

using platform::Group;
using platform::Phase;
using platform::Response;

constexpr double kPictureSize = 280, kPictureTop = 100;
constexpr double kHeadingWidth = 220, kButtonWidth = 240;
constexpr double kButtonX = (platform::kContentWidth - kButtonWidth) / 2;
constexpr const char* kPictureFailed = "This picture could not be loaded.";
// With "Replay" the row under the picture is shared: "Share on Facebook", then "Replay", whose
// place "2×" and "Skip" take while it plays.
constexpr double kShareY = 386, kRowHeight = 40, kSharedShareWidth = 150, kReplayX = 178,
                 kReplayWidth = 122;

class GalleryZoomScene final : public platform::Scene {
 public:
  void onFirstLoad() override { scenes().removeHidden(); }

  void create(Group& view, const platform::SceneParams&) override {
    furniture::background(view);
    furniture::menuButton(view);
    furniture::shareButton(view);
    placeShare(view, false);
    furniture::gameButton(view, {.label = "Back to gallery",
                                 .x = kButtonX,
                                 .y = 432,
                                 .width = kButtonWidth,
                                 .height = 40,
                                 .onRelease = [this] { scenes().gotoScene(scene::gallery); },
                                 .clickSound = false});
    heading_ = furniture::text(view, "",
                               {.x = (platform::kContentWidth - kHeadingWidth) / 2,
                                .y = 52,
                                .size = 18,
                                .wrapWidth = kHeadingWidth,
                                .align = platform::Align::Center});
  }

  void show(Phase phase, const platform::SceneParams& params) override {
    if (phase != Phase::Will) return;
    removePicture();
    ownPictureReady_ = false;
    celebname_ = params.string("celebname");
    heading_->setText(play::clipped(celebname_, play::kTopicChars));
    pictureId_ = params.string("pcount");
    drawer_ = params.string("pidofme") == globals.player_id;
    address_ = globals.baseurl + params.string("pid");
    api::downloadServerPicture(address_, api::mainGalleryName(pictureId_),
                               thisVisit([this](const Response& done) { loadImage(done); }));
    if (!drawer_) fetchReplay();
  }

  void hide(Phase phase) override {
    if (phase != Phase::Will) return;
    replay_.reset();
    strokes_.reset();
    showReplayButton(false);
  }

  void destroy() override {
    replay_.reset();
    heading_.reset();
    picture_.reset();
    share_.reset();
    replayButton_.reset();
  }

  bool backPressed() override {
    scenes().gotoScene(scene::gallery);
    return true;
  }

 private:
  void loadImage(const Response& done) {
    removePicture();
    if (done.isError || done.status >= 400 || done.fileName.empty()) {
      logLine("Network error - download failed");
      picture_ = furniture::text(view(), kPictureFailed,
                                 {.x = (platform::kContentWidth - kHeadingWidth) / 2,
                                  .y = kPictureTop + kPictureSize / 2 - 12,
                                  .size = 18,
                                  .wrapWidth = kHeadingWidth,
                                  .align = platform::Align::Center});
      return;
    }
    auto picture = platform::Image::create(*services.files, done.fileName,
                                           platform::Folder::Temporary, kPictureSize, kPictureSize);
    picture->setPosition((platform::kContentWidth - kPictureSize) / 2, kPictureTop);
    picture->setName("picture");
    picture_ = view().insert(picture);
    pictureShown_ = true;
    offerReplay();
  }

  // The record and the player's own picture, as the guess puzzle fetches them.
  void fetchReplay() {
    if (globals.playerimage.empty()) return;
    api::fetchStrokes(pictureId_, thisVisit([this](const Response& reply) {
                        if (reply.isError || reply.status != 200) return;
                        auto strokes = api::strokesOfRecord(reply.body);
                        if (!strokes || strokes->empty()) return;
                        strokes_ = std::move(*strokes);
                        offerReplay();
                      }));
    api::downloadServerPicture(globals.baseurl + globals.playerimage, api::kOwnPictureFile,
                               thisVisit([this](const Response& done) {
                                 if (done.isError) return;
                                 ownPictureReady_ = true;
                                 offerReplay();
                               }));
  }

  // Once the drawing itself shows, so that the replay lies over it.
  void offerReplay() {
    if (strokes_ && ownPictureReady_ && pictureShown_ && !replay_) showReplayButton(true);
  }

  void placeShare(Group& view, bool besideReplay) {
    if (share_) share_->removeSelf();
    share_ = furniture::gameButton(view,
                                   {.label = "Share on Facebook",
                                    .x = besideReplay ? kReplayX - 8 - kSharedShareWidth : kButtonX,
                                    .y = kShareY,
                                    .width = besideReplay ? kSharedShareWidth : kButtonWidth,
                                    .height = kRowHeight,
                                    .fontSize = besideReplay ? 15.0 : 18.0,
                                    .onRelease = [this] { share(); }});
  }

  void showReplayButton(bool shown) {
    placeShare(view(), shown);
    if (!shown) {
      if (replayButton_) replayButton_->setVisible(false);
      return;
    }
    if (!replayButton_) {
      replayButton_ = furniture::gameButton(view(), {.label = "Replay",
                                                     .x = kReplayX,
                                                     .y = kShareY,
                                                     .width = kReplayWidth,
                                                     .height = kRowHeight,
                                                     .onRelease = [this] { playReplay(); }});
      replayButton_->setName("replay");
    }
    replayButton_->setVisible(true);
  }

  // Played from the start each time; the last one's canvas, showing the whole drawing, goes.
  void playReplay() {
    if (!strokes_) return;
    const platform::Rect box{(platform::kContentWidth - kPictureSize) / 2, kPictureTop,
                             kPictureSize, kPictureSize};
    auto picture = platform::Image::create(*services.files, api::kOwnPictureFile,
                                           platform::Folder::Temporary, box.width, box.height);
    picture->setPosition(box.x, box.y);
    replayButton_->setVisible(false);
    replay_.reset();
    replay_ = std::make_unique<DrawingReplay>(
        view(), DrawingReplay::Options{.box = box,
                                       .picture = std::move(picture),
                                       .strokes = *strokes_,
                                       .controls = {kReplayX, kShareY + 2},
                                       .controlsInARow = true,
                                       .ended = [this] { replayButton_->setVisible(true); }});
  }

  void removePicture() {
    if (picture_) picture_->removeSelf();
    picture_.reset();
    pictureShown_ = false;
  }

  // Who drew it decides the words: the player's own drawing, or a drawing of the player.
  void share() {
    share::feed(drawer_ ? play::Drawing::Mine : play::Drawing::OfMe, celebname_, address_);
  }

  // The picture of the current visit.
  std::string celebname_, pictureId_, address_;
  bool drawer_ = false;
  bool pictureShown_ = false, ownPictureReady_ = false;
  std::optional<std::vector<platform::Stroke>> strokes_;
  std::unique_ptr<DrawingReplay> replay_;

  // The view's parts, from create to destroy.
  std::shared_ptr<platform::Text> heading_;
  std::shared_ptr<platform::DisplayObject> picture_;  // the picture, or the message in its place
  std::shared_ptr<platform::Button> share_, replayButton_;
};

}  // namespace

QUILLORA_SCENE(scene::galleryzoom, GalleryZoomScene);
