/*
 * Turns the alerts reply into a queue of panels over the menu and sends the player's answer to
 * each. displayAlerts fills the queue and takes the first step; from then on every button, and the
 * back key, goes through step, which sends the answer for the panel showing and builds the next
 * one. The position in the queue ties an answer to its entry, so the list must not change under a
 * panel that is still up. The menu's view is held weakly, and once it is gone no further panel is
 * built.
 */
#include "scenes/menu_alerts.h"

#include <algorithm>

#include "api/protocol.h"
#include "globals.h"
#include "play/clip.h"
#include "scenes/furniture.h"

namespace menu {

namespace {

// The buttons start at 40 + 400 - 70 = 370, which is also the line the challenge's picture is kept
// above.
constexpr double kPanelTop = 40, kPanelHeight = 400;
constexpr double kButtonsTop = kPanelTop + kPanelHeight - 70;
// The challenge's picture: 130 points square, less when long names leave less room between the
// texts and the buttons, so that it never runs under them.
constexpr double kPictureSize = 130, kPictureGap = 8;
constexpr double kTextWidth = 220, kTextX = (platform::kContentWidth - kTextWidth) / 2;

std::shared_ptr<platform::Text> centred(platform::Group& panel, const std::string& value,
                                        double size, double y) {
  return furniture::text(panel, value,
                         {.x = kTextX,
                          .y = y,
                          .size = size,
                          .wrapWidth = kTextWidth,
                          .align = platform::Align::Center});
}

}  // namespace

void ChallengeAlerts::displayAlerts(const platform::Response& reply, platform::Group* view) {
  removePanel();
  // A reply that cannot be decoded counts as an empty list, so nothing shows.
  alerts_ = api::decodeSessions(reply.body).value_or(std::vector<api::GameSession>{});
  next_ = 0;
  view_ = view ? std::static_pointer_cast<platform::Group>(view->shared_from_this())
               : std::shared_ptr<platform::Group>();
  step(std::nullopt);
}

void ChallengeAlerts::clear() {
  removePanel();
  alerts_.clear();
  next_ = 0;
  view_.reset();
}

// next_ is already one past the entry on the panel, so the answer belongs to next_ - 1: with the
// first panel up, next_ is 1 and the id comes from alerts_[0]. Without an answer nothing is sent
// and the queue only moves on.
void ChallengeAlerts::step(std::optional<Answer> answer) {
  if (answer && next_ > 0 && next_ <= alerts_.size()) {
    const std::string& gsid = alerts_[next_ - 1].id;
    globals.params = {globals.authheads, std::nullopt};
    switch (*answer) {
      case Answer::Accept:
        api::acceptChallenge(gsid);
        break;
      case Answer::Decline:
        api::declineChallenge(gsid);
        break;
      case Answer::Seen:
        api::acknowledgeChallenge(gsid);
        break;
    }
  }
  // The next answer does not wait for this one's reply.
  while (next_ < alerts_.size())
    if (buildPanel(alerts_[next_++])) return;
  // Reached when no entry is left to show. The answered panel is still up here, because buildPanel
  // removes the old one only for an entry it is going to show.
  removePanel();
}

void ChallengeAlerts::removePanel() {
  if (panel_) panel_->removeSelf();
  panel_.reset();
}

bool ChallengeAlerts::buildPanel(const api::GameSession& alert) {
  // Both the side and the status must match. A game the player started that still has status "0"
  // is neither kind, and so is one they accepted as player 2.
  const bool challenge = alert.player2_id == globals.player_id && alert.status == "0";
  const bool accepted = alert.status == "1" && alert.player1_id == globals.player_id;
  auto view = view_.lock();
  if (!view || (!challenge && !accepted)) return false;

  removePanel();
  dismissal_ = challenge ? std::nullopt : std::optional<Answer>(Answer::Seen);
  furniture::playSound("alertSound");
  panel_ = view->insert(platform::Group::create());
  auto back = panel_->insert(
      platform::RectShape::create(0, kPanelTop, platform::kContentWidth, kPanelHeight));
  back->setFillColor(platform::Color::rgb(0.78, 0.78, 0.76));
  back->setStroke(furniture::ink(), 2);
  back->setCornerRadius(6);
  back->addTouchListener([](const platform::TouchEvent&) { return true; });  // the menu waits

  // The step comes last in the release, since it removes the panel this button sits in.
  auto button = [this](const std::string& label, const std::string& id, double x, Answer answer) {
    auto made = furniture::gameButton(
        *panel_,
        {.label = label, .x = x, .y = kButtonsTop, .width = 130, .onRelease = [this, answer] {
           step(answer);
         }});
    made->setName(id);
  };

  if (challenge) {
    auto title = centred(
        *panel_, play::clipped(alert.player1.name, play::kNameChars) + " wants to make you famous",
        25, kPanelTop + 30);
    auto topic =
        centred(*panel_, "The category is " + play::clipped(alert.category.name, play::kTopicChars),
                18, title->y() + title->height() + 14);
    const double top = topic->y() + topic->height() + kPictureGap;
    // The picture shrinks to the room above 370 - 8 = 362. With the topic ending at 200, top is
    // 208 and 154 points are free, so it keeps its 130; ending at 254 leaves 100; ending at 360
    // would give -6, which the max turns into 0.
    const double size = std::max(0.0, std::min(kPictureSize, kButtonsTop - kPictureGap - top));
    furniture::picture(*panel_, "images/shareButton.png", (platform::kContentWidth - size) / 2, top,
                       size, size)
        ->setName("challengepicture");
    button("Accept", "accept", 20, Answer::Accept);
    button("Decline", "decline", platform::kContentWidth - 20 - 130, Answer::Decline);
  } else {
    auto title = centred(
        *panel_,
        play::clipped(alert.player2.name, play::kNameChars) + " has accepted your challenge", 25,
        kPanelTop + 60);
    centred(*panel_, "You will go first", 25, title->y() + title->height() + 24);
    button("OK", "okseen", (platform::kContentWidth - 130) / 2, Answer::Seen);
  }
  return true;
}

}  // namespace menu
