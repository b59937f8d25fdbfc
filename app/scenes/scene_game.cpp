// The celebrity choice, first screen of a drawing turn: up to three names drawn at random from
// the questions of the session's topic. A tap on a name opens the drawing canvas with it as the
// target; "Refresh choices" draws again. A topic's questions are fetched once per run and kept in
// the session state, shared by every game of that topic.
#include <algorithm>
#include <string>
#include <vector>

#include "api/protocol.h"
#include "banner/banner.h"
#include "globals.h"
#include "platform/scene.h"
#include "platform/widgets.h"
#include "play/celebrities.h"
#include "play/clip.h"
#include "scenes/furniture.h"
#include "scenes/scene_names.h"
#include "services.h"

namespace {

using platform::Group;
using platform::Phase;
using platform::Response;

constexpr double kHeadingY = 58, kFirstNameY = 100, kNameSpacing = 40, kNameHeight = 38;
constexpr double kRefreshY = 372;
// No names to offer: the questions did not come. "Refresh choices" asks again.
constexpr const char* kNotLoaded = "The celebrities could not be loaded. Please try again.";
// This screen shows the banner but leaves starting the ad service to the screens before it.
constexpr banner::Steps kBanner{.initialise = false};

const std::vector<api::Question>* cachedQuestions(const std::string& topic) {
  for (const auto& entry : globals.localceleblist)
    if (entry.categoryId == topic) return &entry.questions;
  return nullptr;
}

// Kept for the rest of the run, so later draws of the topic make no request.
void cacheQuestions(const std::string& topic, const std::vector<api::Question>& questions) {
  if (cachedQuestions(topic)) return;  // two fetches of one topic were on their way
  globals.gotceleblist.push_back(topic);
  globals.localceleblist.push_back({topic, questions});
}

class GameScene final : public platform::Scene {
 public:
  void onFirstLoad() override { scenes().removeHidden(); }

  void create(Group& view, const platform::SceneParams&) override {
    furniture::page(view, "Choose a celebrity", kHeadingY, 20);
    furniture::gameButton(view, {.label = "Refresh choices",
                                 .y = kRefreshY,
                                 .fontSize = 16,
                                 .onRelease = [this] { refreshChoices(); },
                                 .clickSound = false});
    banner::show(view, kBanner);
  }

  void show(Phase phase, const platform::SceneParams&) override {
    if (phase == Phase::Did) return banner::reshow(kBanner);
    busy_ = false;  // a refresh whose reply never came belongs to an earlier visit
    loadChoices();
  }

  void hide(Phase) override { banner::hide(); }

  void destroy() override { choices_.reset(); }

  bool backPressed() override {
    scenes().gotoScene(scene::menu);
    return true;
  }

 private:
  // From the cache when the topic was fetched in this run, else from the game server.
  void loadChoices() {
    removeChoices();
    globals.params = RequestOptions{globals.authheads, std::nullopt};
    const std::string topic = globals.chosentopic.value_or("");
    if (const auto* questions = cachedQuestions(topic)) {
      supersede(questionsLoad_);  // a draw from the cache takes over from a fetch on its way
      return populateQuestions2(*questions);
    }
    fetchQuestions(topic);
  }

  void fetchQuestions(const std::string& topic) {
    // Only the newest draw of this visit acts on its reply.
    auto draw = latest(questionsLoad_, [this](const std::vector<api::Question>* questions) {
      if (questions)
        populateQuestions2(*questions);
      else
        notLoaded();
    });
    api::fetchQuestions(topic, [topic, draw](const Response& reply) mutable {
      auto questions = reply.isError ? std::nullopt : api::decodeQuestions(reply.body);
      // Only a list is kept: a failed request must not leave the topic empty for the whole run.
      // Whichever list came first is the topic's from then on.
      if (questions) cacheQuestions(topic, *questions);
      draw(questions ? cachedQuestions(topic) : nullptr);
    });
  }

  void populateQuestions2(const std::vector<api::Question>& questions) {
    removeChoices();
    choices_ = view().insert(Group::create());
    double y = kFirstNameY;
    for (const auto& question : play::drawChoices(questions, *services.random)) {
      nameButton(question, y);
      y += kNameSpacing;
    }
    busy_ = false;
  }

  void nameButton(const api::Question& question, double y) {
    platform::ButtonOptions options;
    options.x = 10;
    options.y = y;
    options.width = platform::kContentWidth - 20;
    options.height = kNameHeight;
    options.label = play::clipped(question.value, play::kTopicChars);
    options.font = globals.font.regular;
    options.fontSize = furniture::fittingSize(options.label, options.width, 25);
    options.labelColor = furniture::ink();
    options.name = "celebrity";
    options.onRelease = [this, question](const platform::TouchEvent&) { goCeleb(question); };
    choices_->insert(platform::Button::create(*services.files, std::move(options)));
  }

  void notLoaded() {
    removeChoices();
    choices_ = view().insert(Group::create());
    furniture::text(*choices_, kNotLoaded,
                    {.x = 30,
                     .y = kFirstNameY,
                     .size = 18,
                     .wrapWidth = 260,
                     .align = platform::Align::Center});
    busy_ = false;
  }

  void removeChoices() {
    if (choices_) choices_->removeSelf();
    choices_.reset();
  }

  // Taken while no newer names are on their way.
  void refreshChoices() {
    if (busy_) return;
    busy_ = true;
    loadChoices();
  }

  void goCeleb(const api::Question& question) {
    scenes().gotoScene(scene::draw, {{"celebname", question.value}, {"question_id", question.id}});
  }

  // Module state.
  bool busy_ = false;
  Latest questionsLoad_;  // the draw that a questions reply may still fill

  // The view's parts, from create to destroy.
  std::shared_ptr<Group> choices_;
};

}  // namespace

QUILLORA_SCENE(scene::game, GameScene);
