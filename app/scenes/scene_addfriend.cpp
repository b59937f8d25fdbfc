// "Add a friend", from the settings and from the empty friend list: the player's invitation code
// to share, a field for a friend's name or code, and the requests other players sent, each with
// a way to say yes. Everything goes to the sign-in service through the Facebook plug-in's Graph
// requests, one at a time, so that each reply is known by what was asked.
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "api/records.h"
#include "globals.h"
#include "platform/facebook.h"
#include "platform/scene.h"
#include "platform/text_field.h"
#include "play/clip.h"
#include "scenes/furniture.h"
#include "scenes/scene_names.h"
#include "services.h"
#include "social/friends.h"

namespace {

using platform::Group;
using platform::Phase;

constexpr double kMargin = 20, kWidth = platform::kContentWidth - 2 * kMargin;
constexpr std::size_t kMostRequestsShown = 3;

// Every request passes through asked_, and only the one at its front is ever out. A reply is
// matched to that front entry by order alone, so nothing may be sent around the queue, and the
// front must stay in place until its event has come.
class AddFriendScene final : public platform::Scene {
 public:
  void onFirstLoad() override { scenes().removeHidden(); }

  void create(Group& view, const platform::SceneParams&) override {
    furniture::page(view, "Add a friend", 20, 20);
    furniture::text(view, "Your invitation code",
                    {.y = 62,
                     .size = 14,
                     .wrapWidth = platform::kContentWidth,
                     .align = platform::Align::Center});
    // The dots stand until the code's reply arrives, and stay if that reply cannot be read.
    code_ = furniture::text(view, "...",
                            {.y = 80,
                             .size = 26,
                             .wrapWidth = platform::kContentWidth,
                             .align = platform::Align::Center,
                             .bold = true});
    furniture::text(view, "A friend who enters it is your friend at once.",
                    {.x = kMargin,
                     .y = 116,
                     .size = 12,
                     .wrapWidth = kWidth,
                     .align = platform::Align::Center});
    field_ = view.insert(platform::TextField::create({.x = kMargin,
                                                      .y = 146,
                                                      .width = kWidth,
                                                      .height = 36,
                                                      .placeholder = "Name or invitation code",
                                                      .maxCharacters = 24,
                                                      .name = "friend",
                                                      .onSubmit = [this] { add(); }}));
    furniture::gameButton(view, {.label = "Add", .y = 192, .onRelease = [this] { add(); }});
    message_ = furniture::text(view, "",
                               {.x = kMargin,
                                .y = 244,
                                .size = 14,
                                .wrapWidth = kWidth,
                                .align = platform::Align::Center});
    // A group of its own, so that showRequests can clear and rebuild the rows without touching the
    // rest of the page.
    requests_ = view.insert(Group::create());
  }

  void show(Phase phase, const platform::SceneParams&) override {
    if (phase != Phase::Will) return;
    // Each visit starts with an empty queue. A busy_ left true by a request that was never
    // answered would keep sendNext from sending anything again.
    asked_.clear();
    busy_ = false;
    // The listener is set before the first ask, which sends at once.
    if (services.facebook)
      services.facebook->setListener(
          thisVisit([this](const platform::FacebookEvent& event) { onEvent(event); }));
    ask({"me/invitecode", "GET", {}, Asked::Code});
    // Waits in the queue until the code's reply has been handled.
    ask({"me/friendrequests", "GET", {}, Asked::Requests});
  }

  void hide(Phase phase) override {
    if (phase == Phase::Will && field_) field_->blur();
  }

  void destroy() override {
    code_.reset();
    field_.reset();
    message_.reset();
    requests_.reset();
  }

  bool backPressed() override {
    scenes().gotoScene(scene::settings);
    return true;
  }

 private:
  // Tells onEvent how to read a reply. The path alone would not do: "me/friendrequests" is used
  // both to list requests and to make one.
  enum class Asked { Code, Requests, Add, Accept, Friends };
  struct Request {
    std::string path, method;
    platform::FacebookParams params;
    Asked what;
    std::string who = {};  // the name asked for or said yes to
  };

  // May be called while another request is out; the new one then simply waits, and onEvent sends
  // it in its turn.
  void ask(Request request) {
    asked_.push_back(std::move(request));
    sendNext();
  }

  // Leaves the request at the front while it is out, because onEvent still needs it there. Without
  // the plug-in, requests stay queued and nothing is sent.
  void sendNext() {
    if (busy_ || asked_.empty() || !services.facebook) return;
    busy_ = true;
    const Request& next = asked_.front();
    services.facebook->request(next.path, next.method, next.params);
  }

  // Serves both the button and the field's submit. Only plain spaces at the two ends are cut, so "
  // Ann Lee " becomes "Ann Lee" and the space inside stays.
  void add() {
    std::string text = field_->text();
    while (!text.empty() && text.back() == ' ') text.pop_back();
    while (!text.empty() && text.front() == ' ') text.erase(0, 1);
    if (text.empty()) return say("Type a friend's name or invitation code.");
    say("Asking...");
    // Whatever has the form of a code is sent as a code, not as a name. No name is known then, so
    // `who` stays empty and added() falls back to a message without one.
    if (friends::isInviteCode(text))
      ask({"me/friends/code", "POST", {{"code", text}}, Asked::Add, ""});
    else
      ask({"me/friendrequests", "POST", {{"name", text}}, Asked::Add, text});
  }

  void onEvent(const platform::FacebookEvent& event) {
    // Events of other types are not replies and must not use up a queue entry.
    if (event.type != "request" || asked_.empty()) return;
    // Copied, since the pop destroys the entry. The pop and the cleared busy_ come before the
    // handling because added() asks for more: its first request can then go out at once.
    const Request done = asked_.front();
    asked_.pop_front();
    busy_ = false;
    const auto reply = api::decodeObject(event.response);
    const std::string error = friends::errorMessage(event.response);
    switch (done.what) {
      case Asked::Code:
        if (reply) code_->setText(api::textField(*reply, "code"));
        break;
      case Asked::Requests:
        if (reply && reply->contains("data")) showRequests((*reply)["data"]);
        break;
      case Asked::Add:
      case Asked::Accept:
        // A reply that is not an object counts as a failure even if the event reports no error,
        // and a missing "friends" counts as false.
        added(done, event.isError || !reply, reply ? reply->value("friends", false) : false, error);
        break;
      case Asked::Friends:
        if (reply && reply->contains("data"))
          globals.friendslist = friends::readFriends((*reply)["data"]);
        break;
    }
    // Moves the queue on for the cases that asked for nothing. After a successful added() a
    // request is already out, so this call does nothing.
    sendNext();
  }

  void added(const Request& done, bool failed, bool friendsNow, const std::string& error) {
    // On a failure the typed text stays in the field for another try, and neither list is asked
    // for again. The service's own message is preferred when it gave one.
    if (failed) return say(error.empty() ? "The sign-in service could not be reached." : error);
    const std::string who = play::clipped(done.who, play::kNameChars);
    // Saying yes to a request leaves alone whatever the player is typing.
    if (done.what == Asked::Add) field_->setText("");
    // A name that only started a request gives "Asked Ann: ...", and one that made the friendship
    // at once gives "You and Ann are friends now." Accepting is friendship whatever "friends"
    // says, and an empty name gives the short form.
    if (friendsNow || done.what == Asked::Accept || who.empty())
      say(who.empty() ? "You are friends now." : "You and " + who + " are friends now.");
    else
      say("Asked " + who + ": you are friends once they say yes.");
    // The invitation screen lists friends from the session: bring it up to date.
    ask({"me/friends", "GET", {{"fields", "name,first_name,picture"}}, Asked::Friends});
    // Rebuilds the rows from the service's current list, rather than taking out the accepted one
    // here.
    ask({"me/friendrequests", "GET", {}, Asked::Requests});
  }

  void showRequests(const nlohmann::json& data) {
    // Cleared before the data is checked, so data that is not a list leaves no old rows behind.
    requests_->removeAll();
    if (!data.is_array()) return;
    double y = 290;
    std::size_t shown = 0;
    for (const auto& entry : data) {
      // An entry that is not an object ends the list, while one without an id is only skipped and
      // does not count towards the three.
      if (!entry.is_object() || shown == kMostRequestsShown) break;
      const std::string id = api::textField(entry, "id"), name = api::textField(entry, "name");
      if (id.empty()) continue;
      const std::string clipped = play::clipped(name, play::kNameChars);
      furniture::text(*requests_, clipped + " asked to be your friend",
                      {.x = kMargin,
                       .y = y,
                       .size = 13,
                       .wrapWidth = kWidth,
                       .align = platform::Align::Center});
      furniture::gameButton(
          *requests_,
          {.label = "Say yes",
           .y = y + 20,
           .height = 36,
           .fontSize = 16,
           .onRelease = [this, id, name] {
             // The callback keeps copies of the id and the full name, as the reply is gone by the
             // time of the press; added() clips the name itself.
             ask({"me/friendrequests/" + id + "/accept", "POST", {}, Asked::Accept, name});
           }});
      // A row is its text, then a button from y + 20 to y + 56, then 8 points of space. The three
      // rows start at 290, 354 and 418, so the last button ends at 474.
      y += 64;
      ++shown;
    }
  }

  void say(const std::string& text) { message_->setText(text); }

  // Module state: what was asked and not yet answered, in order.
  std::deque<Request> asked_;
  // True from the sending of the front request until its event arrives.
  bool busy_ = false;

  // The view's parts, from create to destroy.
  std::shared_ptr<platform::Text> code_, message_;
  std::shared_ptr<platform::TextField> field_;
  std::shared_ptr<Group> requests_;
};

}  // namespace

QUILLORA_SCENE(scene::addfriend, AddFriendScene);
