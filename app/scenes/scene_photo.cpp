// The second step of a new game: the player's own picture, which the opponent will draw over.
// The player keeps the current one ("Use this one") or takes a new one, which is uploaded at
// once; its link becomes `playerimage`. On the desktop a picture file dropped on the window
// counts as a photo taken, as the camera folder's newest picture does.
#include <filesystem>
#include <optional>
#include <string>

#include "api/pictures.h"
#include "api/records.h"
#include "globals.h"
#include "log.h"
#include "platform/render.h"
#include "platform/scene.h"
#include "scenes/furniture.h"
#include "scenes/scene_names.h"
#include "services.h"

namespace {

namespace fs = std::filesystem;
using platform::Group;
using platform::Phase;
using platform::Response;

constexpr double kPictureCentreY = 170;
constexpr double kCurrentSize = 100, kNewSize = 130;
// The photo is kept at 320 x 320 points, at the density of the game's 2x art.
constexpr double kSavedSize = 320;
constexpr int kSavedScale = 2;
constexpr double kButtonsTop = 290, kButtonStep = 54, kButtonWidth = 200;

constexpr const char* kNoCameraTitle = "No camera";
constexpr const char* kNoCamera = "This device does not have a camera.";
constexpr const char* kNotAPicture = "That file is not a picture.";

// A new name for every photo: a number from 0 to 999, "fn", a number from 0 to 9999.
std::string photoName() {
  const int first = services.random->random(0, 999);
  const int second = services.random->random(0, 9999);
  return std::to_string(first) + "fn" + std::to_string(second);
}

// Only session state: an answer that comes after the player moved on still counts, and of two
// photos the one whose upload is answered last is the player's picture.
void photoCallbackFunction(const Response& reply) {
  if (reply.isError) return;
  if (auto link = api::decodeUploadLink(reply.body)) globals.playerimage = *link;
}

class PhotoScene final : public platform::Scene {
 public:
  // This screen alone keeps the hidden screens' views on its first load: no onFirstLoad.

  void create(Group& view, const platform::SceneParams&) override {
    furniture::background(view);
    loading_ = centred(view, "Loading...", kPictureCentreY - 9, 15);
    centred(view, "Use this photo?", 56, 25);
    pictures_ = view.insert(Group::create());
    message_ = centred(view, kNotAPicture, kPictureCentreY + kNewSize / 2 + 10, 15);
    message_->setVisible(false);
    button(view, "Use this one", 0, [this] { scenes().gotoScene(scene::player); });
    button(view, "Take new picture", 1, [this] { takeNewPicture(); });
    button(view, "Cancel", 2, [this] { scenes().gotoScene(scene::topic); });
    furniture::menuButton(view);
    furniture::shareButton(view);
    downloadCurrentPicture();
  }

  void show(Phase phase, const platform::SceneParams&) override {
    globals.hideprofpic = 0;
    showing_ = true;
    loading_->setVisible(true);  // beneath the picture once that has come
    if (phase == Phase::Will) message_->setVisible(false);
    // A picture that did not come is asked for again; one that came is not.
    if (phase == Phase::Will && pictureFailed_) downloadCurrentPicture();
    if (!dropHandler_)
      dropHandler_ = services.system->onFileDropped(
          bound([this](const fs::path& file) { onPhotoComplete(file); }));
  }

  void hide(Phase) override {
    globals.hideprofpic = 1;
    showing_ = false;
    if (dropHandler_) services.system->removeDropHandler(dropHandler_);
    dropHandler_ = 0;
  }

  void destroy() override {
    loading_.reset();
    message_.reset();
    pictures_.reset();
    newPhoto_.reset();
  }

  bool backPressed() override {
    scenes().gotoScene(scene::topic);
    return true;
  }

 private:
  std::shared_ptr<platform::Text> centred(Group& view, const std::string& text, double y,
                                          double size) {
    return furniture::text(view, text,
                           {.y = y,
                            .size = size,
                            .wrapWidth = platform::kContentWidth,
                            .align = platform::Align::Center});
  }

  void button(Group& view, const std::string& label, int row, std::function<void()> action) {
    furniture::gameButton(view, {.label = label,
                                 .x = (platform::kContentWidth - kButtonWidth) / 2,
                                 .y = kButtonsTop + row * kButtonStep,
                                 .width = kButtonWidth,
                                 .onRelease = std::move(action)});
  }

  // `name` tells the two pictures apart for scripts and tests.
  std::shared_ptr<platform::Image> picture(const std::string& file, double size,
                                           const std::string& name) {
    auto image =
        platform::Image::create(*services.files, file, platform::Folder::Temporary, size, size);
    image->setPosition((platform::kContentWidth - size) / 2, kPictureCentreY - size / 2);
    image->setName(name);
    return pictures_->insert(image);
  }

  // Of two downloads on their way, only the latest one counts.
  void downloadCurrentPicture() {
    pictureFailed_ = false;
    const int download = ++latestDownload_;
    globals.params = RequestOptions{globals.authheads, std::nullopt};
    api::downloadServerPicture(globals.baseurl + globals.playerimage, api::kHelloCopyFile,
                               bound([this, download](const Response& done) {
                                 if (download == latestDownload_) currentPictureDownloaded(done);
                               }));
  }

  void currentPictureDownloaded(const Response& done) {
    if (done.isError || done.fileName.empty()) {
      logLine("Network error - download failed");
      pictureFailed_ = true;
      return;
    }
    loading_->setVisible(false);
    // A picture that comes after the player has gone on is not shown, then or later.
    if (!showing_) return;
    picture(api::kHelloCopyFile, kCurrentSize, "currentphoto")
        ->toBack();  // new photos stay in front of it
  }

  void takeNewPicture() {
    if (!services.camera || !services.camera->hasCamera()) {
      // Where the platform has another way to give a picture, the player is told it.
      const std::string instead = services.camera ? services.camera->withoutCamera() : "";
      services.alerts->show(kNoCameraTitle,
                            instead.empty() ? std::string(kNoCamera) : kNoCamera + (" " + instead),
                            {"OK"});
      return;
    }
    services.camera->capture(
        bound([this](const std::optional<fs::path>& photo) { onPhotoComplete(photo); }));
  }

  // A photo from the camera, or a picture dropped on the window. A cancelled capture, or one that
  // completes after the player has moved on, changes nothing.
  void onPhotoComplete(const std::optional<fs::path>& photo) {
    if (!photo || globals.hideprofpic != 0) return;
    const std::string name = photoName();
    const auto saved = services.files->path(name, platform::Folder::Temporary);
    if (!saved ||
        !platform::savePictureAsJpeg(*photo, *saved, kSavedSize, kSavedSize, kSavedScale)) {
      message_->setVisible(true);  // a text file named .jpg, a cut-off download: nothing is sent
      return;
    }
    message_->setVisible(false);
    if (newPhoto_) newPhoto_->removeSelf();
    newPhoto_ = picture(name, kNewSize, "newphoto");
    api::uploadOwnPicture(globals.player_id, name, photoCallbackFunction);
  }

  // Module state: lives for the run, beyond the view.
  bool showing_ = false;
  int dropHandler_ = 0;
  int latestDownload_ = 0;
  bool pictureFailed_ = false;  // the current picture did not come: the next showing asks again

  // The view's parts, from create to destroy.
  std::shared_ptr<platform::Text> loading_, message_;
  std::shared_ptr<Group> pictures_;
  std::shared_ptr<platform::Image> newPhoto_;
};

}  // namespace

QUILLORA_SCENE(scene::photo, PhotoScene);
