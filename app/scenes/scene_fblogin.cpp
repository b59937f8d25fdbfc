// The sign-in screen: Facebook sign-in, the player lookup on the game server, the device token
// and the identity brought up to date, the profile picture for a player without one, the friends
// list, then the first-run terms or the main menu. Entered once per launch.
#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "api/pictures.h"
#include "api/protocol.h"
#include "api/records.h"
#include "globals.h"
#include "log.h"
#include "platform/engine.h"
#include "platform/facebook.h"
#include "platform/scene.h"
#include "play/server_advice.h"
#include "scenes/furniture.h"
#include "scenes/scene_names.h"
#include "services.h"
#include "social/friends.h"
#include "storage/storage.h"

namespace {

// With no step forward for this long the player is offered another go.
constexpr int kStallMs = 20000;
constexpr double kMargin = 12;
constexpr double kMessageY = platform::kContentHeight / 2 - 40;
constexpr double kTryAgainY = platform::kContentHeight / 2 + 50, kAboveButton = 16;

// What must never reach a log, masked wherever it lies in a reply. Walked with a stack of its own:
// a reply is outside input, and its depth is not ours to choose.
void maskSecrets(nlohmann::json& value) {
  std::vector<nlohmann::json*> pending{&value};
  while (!pending.empty()) {
    nlohmann::json& next = *pending.back();
    pending.pop_back();
    if (next.is_object()) {
      for (auto& [key, field] : next.items()) {
        if (key == "blobid" || key == "fbtoken" || key == "access_token")
          field = "***";
        else
          pending.push_back(&field);
      }
    } else if (next.is_array()) {
      for (auto& entry : next) pending.push_back(&entry);
    }
  }
}

std::string yesNo(bool flag) {
  return flag ? "true" : "false";
}

class FbLoginScene final : public platform::Scene {
 public:
  void onFirstLoad() override {
    globals.playerimage = "";
    scenes().removeHidden();
  }

  // The message is all there is, white on the black beneath every screen; a server on this
  // machine that is not running puts it on the game's paper, as a screen of its own.
  void create(platform::Group& view, const platform::SceneParams&) override {
    paper_ = furniture::background(view);
    paper_->setVisible(false);
    // Screen-wide but for a small margin, so the longer messages wrap clear of the edges.
    message_ = furniture::text(view, "Loading...",
                               {.x = kMargin,
                                .y = kMessageY,
                                .size = 18,
                                .wrapWidth = platform::kContentWidth - 2 * kMargin,
                                .align = platform::Align::Center,
                                .color = platform::Color::white()});
    tryAgain_ = furniture::gameButton(
        view, {.label = "Try again", .y = kTryAgainY, .onRelease = [this] { retry(); }});
    tryAgain_->setVisible(false);
    left_ = false;
    signedIn_ = false;
    lookup_.reset();
    if (services.facebook)
      services.facebook->setListener(
          bound([this](const platform::FacebookEvent& event) { listenerLogin(event); }));
    startSignIn();
  }

  void destroy() override {
    stopWatch();
    paper_.reset();
    message_.reset();
    tryAgain_.reset();
  }

 private:
  void startSignIn() {
    traceLine("CALLING FACEBOOK LOGIN");
    progress();
    if (services.facebook) services.facebook->login(globals.FB_App_ID, {"user_friends", "email"});
  }

  void listenerLogin(const platform::FacebookEvent& event) {
    traceLine(event.name + " isError " + yesNo(event.isError) + " didComplete " +
              yesNo(event.didComplete) + " type " + event.type);
    if (left_) return;
    if (event.type == "session") {
      if (!event.isError) onSession(event);
      // The plug-in could not reach its service: no need to wait for the stall to say so.
      if (event.isError && event.phase == "loginFailed")
        unreachable("the sign-in service", services.facebook->graphBase());
    } else if (event.type == "request" && !event.response.empty()) {
      onGraphReply(event.response);
    }
  }

  void onSession(const platform::FacebookEvent& event) {
    if (event.phase == "login") {
      globals.access_token = event.token;
      progress();
      services.facebook->request("me/", "GET", {});
    } else if (event.phase == "loginCancelled") {
      finalMessage("Quillora needs Facebook permissions. Please close the app and start again.");
    } else if (event.phase == "logout") {
      traceLine("we are logging out for some reason");
      finalMessage("Login has failed, please close the app and try again.");
    }
  }

  void onGraphReply(const std::string& text) {
    auto reply = api::decodeObject(text);
    if (!reply) return;
    if (reply->contains("data"))
      onFriends((*reply)["data"]);
    else
      onMe(*reply);
  }

  void onMe(const nlohmann::json& me) {
    const std::string id = api::textField(me, "id");
    if (id.empty() || signedIn_) return;
    if (globals.fbid != id) globals.fbid = id;
    globals.username = id;
    api::PlayerLookup lookup;
    lookup.name = api::textField(me, "first_name");
    lookup.email = api::textField(me, "email");
    lookup.fbid = id;
    lookup.devicetoken = globals.deviceToken;
    lookup.platform = globals.platform;
    lookup.installid = globals.installid;
    lookup.fbtoken = globals.access_token.value_or("");
    progress();
    // A newer lookup (after "Try again") supersedes the one still out.
    if (lookup_) services.network->cancel(*lookup_);
    lookup_ = api::findPlayerByFb(
        lookup, bound([this](const platform::Response& reply) { fetchPlayerInfo(reply); }));
  }

  void fetchPlayerInfo(const platform::Response& response) {
    lookup_.reset();
    if (response.isError && !signedIn_ && !left_) {
      logLine("sign-in: cannot reach the game server at " +
              response.url.substr(0, response.url.find('?')) + ": " + response.errorMessage);
      return unreachable("the game server", globals.baseurl);
    }
    traceLine("FETCH PLAYER INFO");
    if (auto reply = api::decodeObject(response.body)) {
      maskSecrets(*reply);
      traceLine(reply->dump());
    } else {
      traceLine(response.body.empty() ? "(no reply)" : "(not JSON)");
    }
    // A reply without a whole player record changes nothing: the saved identity stays, and the
    // stall watch offers another go.
    auto player = api::decodePlayer(response.body);
    if (!player) logLine("player lookup refused: no player record");
    if (!player || left_ || signedIn_) return;
    signedIn_ = true;
    globals.player_id = player->id;
    globals.fbid = player->fbid;
    globals.termsagreed = player->termsagreed;
    globals.playerimage = player->image;
    globals.installid = player->installid;
    globals.blobid = player->blobid;
    (*globals.authheads)["blobid"] = player->blobid;
    (*globals.authheads)["fbtoken"] = globals.access_token.value_or("");

    if (player->devicetoken != globals.deviceToken || player->platform != globals.platform)
      updateToken();
    saveIdentity();
    if (globals.playerimage.empty()) {
      api::downloadProfilePicture(services.facebook->graphBase(), globals.username.value_or(""),
                                  [this](const auto& response) { savePhotoListener(response); });
    }
    traceLine("NOW FETCHING FRIENDS");
    progress();
    requestFriends();
  }

  void requestFriends() {
    services.facebook->request("me/friends", "GET", {{"fields", "name,first_name,picture"}});
  }

  void updateToken() { api::updateToken(globals.player_id, globals.deviceToken, globals.platform); }

  void onFriends(const nlohmann::json& data) {
    globals.friendslist = friends::readFriends(data);
    left_ = true;
    stopWatch();
    scenes().gotoScene(globals.termsagreed == 1 ? scene::menu : scene::termsfirst);
  }

  // The profile picture goes on by itself, usually after the screen was left.
  void savePhotoListener(const platform::Response& response) {
    if (response.isError || response.fileName.empty()) return;  // nothing new to upload
    api::uploadProfilePicture(globals.player_id,
                              [this](const auto& reply) { photoCallbackFunction(reply); });
  }

  void photoCallbackFunction(const platform::Response& response) {
    auto link = api::decodeUploadLink(response.body);
    if (!link) return;
    globals.playerimage = *link;
    api::setImage(globals.player_id, *link);
  }

  // A cancelled or ended session: the message stays, with no way on but a restart.
  void finalMessage(const std::string& text) {
    stopWatch();
    tryAgain_->setVisible(false);
    message_->setText(text);
  }

  // Every step forward restarts the wait for the next one.
  void progress() {
    stopWatch();
    if (stalled_) {
      paper_->setVisible(false);
      message_->setColor(platform::Color::white());
      message_->setText("Loading...");
      message_->setY(kMessageY);
    }
    tryAgain_->setVisible(false);
    stalled_ = false;
    watch_ = services.timers->after(kStallMs, bound([this] { onStall(); }));
  }

  void onStall() {
    watch_ = 0;
    logLine("sign-in stalled");
    offerRetry("Signing in is taking too long. Please check the connection and try again.");
  }

  // A request that failed outright: the retry is offered at once. A server on this machine is
  // named, with what to do about it, rather than the player's connection.
  void unreachable(const std::string& service, const std::string& address) {
    stopWatch();
    if (!play::onThisMachine(address)) {
      return offerRetry("Quillora cannot reach " + service +
                        ". Please check the connection and try again.");
    }
    offerRetry(std::string(play::kServerGone) + "\n\n" + play::serverAdvice(address, false), true);
  }

  void offerRetry(const std::string& text, bool onPaper = false) {
    stalled_ = true;
    paper_->setVisible(onPaper);
    message_->setColor(onPaper ? furniture::ink() : platform::Color::white());
    message_->setText(text);
    // A longer message rises, so that it ends above the button.
    message_->setY(std::min(kMessageY, kTryAgainY - kAboveButton - message_->height()));
    tryAgain_->setVisible(true);
  }

  // Once the player record is in, only the friends list is still to come.
  void retry() {
    if (left_) return;
    if (!signedIn_) return startSignIn();
    progress();
    requestFriends();
  }

  void stopWatch() {
    if (watch_) services.timers->cancel(watch_);
    watch_ = 0;
  }

  std::shared_ptr<platform::Image> paper_;
  std::shared_ptr<platform::Text> message_;
  std::shared_ptr<platform::Button> tryAgain_;
  platform::TimerId watch_ = 0;
  bool stalled_ = false;
  bool left_ = false;
  bool signedIn_ = false;                      // a player record was taken on this launch
  std::optional<platform::RequestId> lookup_;  // the player lookup still out
};

}  // namespace

QUILLORA_SCENE(scene::fblogin, FbLoginScene);
