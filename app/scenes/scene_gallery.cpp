// The gallery: the player's drawings, and the drawings of the player they have guessed, as a grid
// of thumbnails that fills in as they arrive, one download at a time. Every entry asks for the
// list again and starts the grid afresh; a tap opens the picture view.
#include <memory>
#include <string>
#include <vector>

#include "api/pictures.h"
#include "api/protocol.h"
#include "banner/banner.h"
#include "globals.h"
#include "log.h"
#include "platform/engine.h"
#include "platform/scene.h"
#include "platform/widgets.h"
#include "play/gallery.h"
#include "scenes/furniture.h"
#include "scenes/scene_names.h"
#include "services.h"

namespace {

using platform::Group;
using platform::Phase;
using platform::Response;

constexpr double kScrollTop = 46, kScrollBottom = 49;  // above the banner
constexpr double kMessageWidth = 220;
constexpr const char* kEmpty = "You don't have any pictures to share yet.";
constexpr const char* kListFailed = "Your pictures could not be loaded. Please try again later.";

bool downloaded(const Response& done) {
  return !done.isError && done.status < 400 && !done.fileName.empty();
}

class GalleryScene final : public platform::Scene {
 public:
  void onFirstLoad() override { scenes().removeHidden(); }

  void create(Group& view, const platform::SceneParams&) override {
    furniture::page(view, "My Gallery", 14, 25);
    scroll_ = view.insert(platform::ScrollView::create(
        {.y = kScrollTop,
         .height = platform::kContentHeight - kScrollTop - kScrollBottom,
         .horizontalScroll = false,
         .name = "galleryscroll"}));
    banner::show(view);
  }

  void show(Phase phase, const platform::SceneParams&) override {
    if (phase == Phase::Did) return banner::reshow();
    // A new visit: whatever an earlier one still has on its way is not for this one.
    shown_.clear();
    cells_ = 0;
    scroll_->content().removeAll();
    fitContent();
    removeMessage();
    api::fetchGallery(globals.player_id,
                      thisVisit([this](const Response& reply) { listed(reply); }));
  }

  void hide(Phase phase) override {
    banner::hide();
    if (phase == Phase::Did) removeMessage();
  }

  void destroy() override {
    scroll_.reset();
    message_.reset();
  }

  bool backPressed() override {
    scenes().gotoScene(scene::sharemenu);
    return true;
  }

 private:
  void listed(const Response& reply) {
    auto items = reply.isError ? std::nullopt : api::decodeGallery(reply.body);
    if (!items) {
      logLine("gallery not read: " +
              (reply.isError ? std::string("no reply") : "status " + std::to_string(reply.status)));
      return showMessage(kListFailed);
    }
    if (items->empty()) return showMessage(kEmpty);
    shown_ = play::shownItems(*items, globals.player_id);
    next_ = 0;
    fileCounter_ = 1;
    loadNext();
  }

  // Strictly one download at a time; each completion starts the next, during the same visit.
  void loadNext() {
    if (next_ >= shown_.size()) return;
    const std::size_t index = next_++;
    const std::string address = api::drawingThumbnailAddress(globals.baseurl + shown_[index].link);
    api::downloadServerPicture(address, api::galleryThumbName(fileCounter_++),
                               thisVisit([this, index](const Response& done) {
                                 if (downloaded(done)) {
                                   traceLine("downloaded " + done.fileName);
                                   addThumbnail(shown_[index], done.fileName);
                                 } else {
                                   logLine("Network error - download failed");
                                 }
                                 loadNext();
                               }));
  }

  void addThumbnail(const api::ContentItem& item, const std::string& file) {
    const auto cell = play::galleryCell(cells_++);
    auto thumbnail = platform::Image::create(*services.files, file, platform::Folder::Temporary,
                                             play::kGalleryThumbSize, play::kGalleryThumbSize);
    thumbnail->setAnchor(0.5, 0.5);
    thumbnail->setPosition(cell.x, cell.y);
    thumbnail->setName("thumbnail");
    // The thumbnail's own item: a skipped download before it never shifts what it opens.
    platform::SceneParams params{{"pcount", item.id},
                                 {"pidofme", item.byplayer_id},
                                 {"pid", item.link},
                                 {"celebname", item.question.value}};
    thumbnail->addTouchListener([this, params](const platform::TouchEvent& touch) {
      if (touch.phase == platform::TouchPhase::Ended)
        scenes().gotoScene(scene::galleryzoom, params);
      return true;
    });
    scroll_->content().insert(thumbnail);
    fitContent();
  }

  void fitContent() {
    scroll_->setContentSize(platform::kContentWidth, play::galleryContentHeight(cells_));
  }

  void showMessage(const std::string& text) {
    removeMessage();
    message_ = furniture::text(view(), text,
                               {.x = (platform::kContentWidth - kMessageWidth) / 2,
                                .y = platform::kContentHeight / 2 - 30,
                                .size = 20,
                                .wrapWidth = kMessageWidth,
                                .align = platform::Align::Center});
    message_->setName("gallerymessage");
  }

  void removeMessage() {
    if (message_) message_->removeSelf();
    message_.reset();
  }

  // The current visit.
  std::vector<api::ContentItem> shown_;
  std::size_t next_ = 0;   // the next shown item to load
  std::size_t cells_ = 0;  // thumbnails placed: the next free cell
  int fileCounter_ = 1;    // "gallery" + n + ".jpg"

  // The view's parts, from create to destroy.
  std::shared_ptr<platform::ScrollView> scroll_;
  std::shared_ptr<platform::Text> message_;
};

}  // namespace

QUILLORA_SCENE(scene::gallery, GalleryScene);
