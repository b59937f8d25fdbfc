// The opponent screen's "Friend": the player's Facebook friends, each with their picture. A tap
// asks the game server for the player with that friend's Facebook id and starts a game session
// with them on the chosen topic; a friend who does not play gets the notice that nobody was
// found. Invitations to the game itself go out from the share menu, not from here; with no
// friends yet the screen offers "Add a friend".
#include <memory>
#include <optional>
#include <string>

#include "api/pictures.h"
#include "api/protocol.h"
#include "globals.h"
#include "platform/scene.h"
#include "platform/widgets.h"
#include "play/clip.h"
#include "scenes/furniture.h"
#include "scenes/opponent_search.h"
#include "scenes/scene_names.h"
#include "services.h"
#include "storage/storage.h"

namespace {

using platform::Group;
using platform::Phase;
using platform::TableRow;

constexpr double kRowHeight = furniture::kListRowHeight, kListTop = 92;
// The social network's own limit on friends: a longer list from it is cut there.
constexpr std::size_t kMostFriends = 5000;
// A picture still on its way when its row is drawn gets one more look.
constexpr int kPictureRetryMs = 4000;

std::string field(const TableRow& row, const char* key) {
  auto found = row.fields.find(key);
  return found == row.fields.end() ? "" : found->second;
}

class InviteScene final : public platform::Scene {
 public:
  void onFirstLoad() override {
    globals.insession.reset();
    scenes().removeHidden();
  }

  void create(Group& view, const platform::SceneParams&) override {
    furniture::background(view);
    furniture::text(view, "Invite a friend to play",
                    {.y = 52,
                     .size = 20,
                     .wrapWidth = platform::kContentWidth,
                     .align = platform::Align::Center});
    furniture::menuButton(view);
    furniture::shareButton(view);
    list_ = view.insert(platform::TableView::create(
        {.y = kListTop,
         .height = platform::kContentHeight - kListTop,
         .name = "friends",
         .onRowRender = [this](const TableRow& row, std::size_t,
                               Group& rowView) { drawRow(row, rowView); },
         .onRowTouch = [this](const platform::RowTouchEvent& event) { rowTouched(event); }}));
    empty_ = view.insert(Group::create());
    furniture::text(*empty_, "None of your friends plays Quillora yet.",
                    {.x = 20,
                     .y = kListTop + 40,
                     .size = 16,
                     .wrapWidth = platform::kContentWidth - 40,
                     .align = platform::Align::Center});
    furniture::gameButton(*empty_, {.label = "Add a friend",
                                    .y = kListTop + 100,
                                    .onRelease = [this] { scenes().gotoScene(scene::addfriend); }});
  }

  void show(Phase phase, const platform::SceneParams&) override {
    if (phase == Phase::Will) populateSessionsFB();
  }

  void hide(Phase) override {
    search_.drop();
    api::dropQueuedFriendPictures();
  }

  void destroy() override {
    list_.reset();
    empty_.reset();
  }

  bool backPressed() override {
    scenes().gotoScene(scene::menu);
    return true;
  }

 private:
  // The list follows `friendslist` at every showing. A friend's picture is fetched only while
  // its file is missing, a few at a time, those of the rows drawn first, and no row waits for it.
  void populateSessionsFB() {
    list_->deleteAllRows();
    empty_->setVisible(!globals.friendslist || globals.friendslist->empty());
    if (!globals.friendslist) return;
    for (const Friend& friendEntry : *globals.friendslist) {
      if (list_->rowCount() == kMostFriends) break;
      if (friendEntry.id.empty()) continue;  // nobody to look up
      if (!friendEntry.photourl.empty())
        api::queueFriendPicture(friendEntry.id, friendEntry.photourl, {});
      list_->insertRow(
          {.height = kRowHeight,
           .fields = {{"linetext", "Invite " + play::clipped(friendEntry.name, play::kNameChars)},
                      {"theirfbid", friendEntry.id},
                      {"imgfile", api::friendPictureName(friendEntry.id)}}});
    }
  }

  void drawRow(const TableRow& row, Group& rowView) {
    furniture::listRow(rowView, field(row, "linetext"));
    api::pictureShown(field(row, "imgfile"));
    furniture::listRowPicture(rowView, field(row, "imgfile"), "friendpicture", kPictureRetryMs);
  }

  void rowTouched(const platform::RowTouchEvent& event) {
    if (event.phase != platform::RowPhase::Tap && event.phase != platform::RowPhase::Release)
      return;
    const std::string fbid = field(event.row, "theirfbid");
    search_.start([fbid](platform::Listener done) {
      return api::findKnownPlayer(globals.player_id, fbid, std::move(done));
    });
  }

  // Module state: lives for the run, beyond the view.
  OpponentSearch search_{*this};

  // The view's parts, from create to destroy.
  std::shared_ptr<platform::TableView> list_;
  std::shared_ptr<Group> empty_;  // "Add a friend" while there is nobody to list
};

}  // namespace

QUILLORA_SCENE(scene::invite, InviteScene);
