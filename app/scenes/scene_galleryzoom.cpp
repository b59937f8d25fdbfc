// The picture view: one drawing of the gallery, large, under the celebrity's name, to share on
// Facebook. The picture is downloaded on every visit; one that arrives after the screen was left,
// or after it was entered again for another picture, is not shown.
#include <memory>
#include <string>

#include "api/pictures.h"
#include "globals.h"
#include "log.h"
#include "platform/engine.h"
#include "platform/scene.h"
#include "platform/widgets.h"
#include "play/clip.h"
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

class GalleryZoomScene final : public platform::Scene {
 public:
  void onFirstLoad() override { scenes().removeHidden(); }

  void create(Group& view, const platform::SceneParams&) override {
    furniture::background(view);
    furniture::menuButton(view);
    furniture::shareButton(view);
    furniture::gameButton(view, {.label = "Share on Facebook",
                                 .x = kButtonX,
                                 .y = 386,
                                 .width = kButtonWidth,
                                 .height = 40,
                                 .onRelease = [this] { share(); }});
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
    celebname_ = params.string("celebname");
    heading_->setText(play::clipped(celebname_, play::kTopicChars));
    pictureId_ = params.string("pcount");
    drawer_ = params.string("pidofme") == globals.player_id;
    address_ = globals.baseurl + params.string("pid");
    api::downloadServerPicture(address_, api::mainGalleryName(pictureId_),
                               thisVisit([this](const Response& done) { loadImage(done); }));
  }

  void destroy() override {
    heading_.reset();
    picture_.reset();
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
  }

  void removePicture() {
    if (picture_) picture_->removeSelf();
    picture_.reset();
  }

  // Who drew it decides the words: the player's own drawing, or a drawing of the player.
  void share() {
    share::feed(drawer_ ? play::Drawing::Mine : play::Drawing::OfMe, celebname_, address_);
  }

  // The picture of the current visit.
  std::string celebname_, pictureId_, address_;
  bool drawer_ = false;

  // The view's parts, from create to destroy.
  std::shared_ptr<platform::Text> heading_;
  std::shared_ptr<platform::DisplayObject> picture_;  // the picture, or the message in its place
};

}  // namespace

QUILLORA_SCENE(scene::galleryzoom, GalleryZoomScene);
