#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/display.h"
#include "platform/scene.h"

using namespace platform;

namespace {

using Log = std::vector<std::string>;

// Writes every handler call to the log as "name.handler[.phase]".
class LoggingScene : public Scene {
 public:
  // Keeps a reference, so the log must outlive each handler call on the scene.
  explicit LoggingScene(Log& log) : log_(log) {}
  void onFirstLoad() override { note("load"); }
  void create(Group&, const SceneParams& params) override {
    ++creates;
    note("create" + suffix(params));
  }
  void show(Phase phase, const SceneParams&) override { note(phase, "show"); }
  void hide(Phase phase) override { note(phase, "hide"); }
  void destroy() override { note("destroy"); }
  int creates = 0;  // module state: must survive the view's removal

 private:
  // Shows whether the params given to a move arrive in create(): a tag of "x" is logged as
  // "create(x)", and without a tag the entry is plain "create".
  static std::string suffix(const SceneParams& p) {
    return p.has("tag") ? "(" + p.string("tag") + ")" : "";
  }
  void note(Phase phase, const char* what) {
    note(std::string(what) + (phase == Phase::Will ? ".will" : ".did"));
  }
  void note(const std::string& what) { log_.push_back(name() + "." + what); }
  Log& log_;
};

// Registers three scenes that share one log. They are built through factories, so no "load" is
// logged before a scene is first used.
class SceneLifecycle : public ::testing::Test {
 protected:
  SceneLifecycle() : scenes(stage, animator) {
    for (const char* name : {"a", "b", "s"}) {
      scenes.add(name, [this] { return std::make_unique<LoggingScene>(log); });
    }
  }
  // Lets the overlay slides run to their end.
  void frames() {
    // 20 ticks of 33 ms make 660 ms, which has to exceed an overlay's slide. The clock carries on
    // between calls, so time never runs backwards for the animator.
    for (int i = 0; i < 20; ++i) animator.tick(now += 33);
  }
  // The stage and the animator stand before the manager because members are built in order of
  // declaration and the manager is constructed from both.
  Stage stage;
  Animator animator;
  SceneManager scenes;
  Log log;
  std::int64_t now = 0;
};

}  // namespace

TEST_F(SceneLifecycle, HandlerOrderPerMove) {
  using Op = std::function<void(SceneManager&)>;
  auto go = [](const char* name) { return [name](SceneManager& m) { m.gotoScene(name); }; };
  struct Case {
    const char* what;
    // Moves that lead up to the one under test; their handler calls are cleared from the log
    // before the comparison.
    std::vector<Op> before;
    Op move;
    Log expected;
  };
  const std::vector<Case> cases = {
      {"first entry", {}, go("a"), {"a.load", "a.create", "a.show.will", "a.show.did"}},
      {"to a new scene",
       {go("a")},
       go("b"),
       {"b.load", "a.hide.will", "b.create", "b.show.will", "a.hide.did", "b.show.did"}},
      {"back to a scene that keeps its view",
       {go("a"), go("b")},
       go("a"),
       {"b.hide.will", "a.show.will", "b.hide.did", "a.show.did"}},
      {"hidden views removed",
       {go("a"), go("b")},
       [](SceneManager& m) { m.removeHidden(); },
       {"a.destroy"}},
      {"entry after removal creates again",
       {go("a"), go("b"), [](SceneManager& m) { m.removeHidden(); }},
       go("a"),
       {"b.hide.will", "a.create", "a.show.will", "b.hide.did", "a.show.did"}},
      {"to the current scene", {go("a")}, go("a"), {}},
      {"params reach create",
       {go("a")},
       [](SceneManager& m) {
         m.gotoScene("b", {{"tag", "x"}});
       },
       {"b.load", "a.hide.will", "b.create(x)", "b.show.will", "a.hide.did", "b.show.did"}},
  };
  for (const Case& c : cases) {
    // These locals hide the fixture's members. A fresh manager for each case means no scene has
    // loaded yet, so first-time "load" entries do not depend on the cases before.
    Stage stage;
    Animator animator;
    SceneManager manager(stage, animator);
    Log log;
    for (const char* name : {"a", "b"}) {
      manager.add(name, [&log] { return std::make_unique<LoggingScene>(log); });
    }
    for (const Op& op : c.before) op(manager);
    log.clear();
    c.move(manager);
    EXPECT_EQ(log, c.expected) << c.what;
  }
}

TEST_F(SceneLifecycle, OverlayOrderAndSlides) {
  scenes.gotoScene("a");
  log.clear();
  scenes.showOverlay("s");
  EXPECT_EQ(log, (Log{"s.load", "s.create", "s.show.will"}));
  // The overlay's parent is the scene it was opened over, while currentScene() goes on naming that
  // scene and not the overlay.
  EXPECT_EQ(scenes.overlay()->parent(), scenes.scene("a"));
  EXPECT_LT(scenes.overlay()->view().x(), 0);  // starts off to the left and slides right
  frames();
  EXPECT_EQ(log.back(), "s.show.did");
  EXPECT_DOUBLE_EQ(scenes.overlay()->view().x(), 0);
  EXPECT_EQ(scenes.currentScene(), "a");

  log.clear();
  scenes.hideOverlay();
  EXPECT_EQ(log, (Log{"s.hide.will"}));
  EXPECT_TRUE(scenes.overlayOpen());  // still sliding out
  frames();
  // The view is destroyed only after the slide has ended; before the frames ran, the log held
  // nothing but "s.hide.will".
  EXPECT_EQ(log, (Log{"s.hide.will", "s.hide.did", "s.destroy"}));
  EXPECT_FALSE(scenes.overlayOpen());

  log.clear();
  scenes.showOverlay("s");  // built anew at every opening, first load only once
  EXPECT_EQ(log, (Log{"s.create", "s.show.will"}));
}

TEST_F(SceneLifecycle, UnknownNamesAreLoggedAndIgnored) {
  scenes.gotoScene("a");
  log.clear();
  ::testing::internal::CaptureStderr();
  scenes.showOverlay("nowhere");
  scenes.gotoScene("elsewhere");
  // Ends the capture begun above and takes its text. Both messages are checked in this one string
  // because it can be fetched only once.
  const std::string said = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(said.find("showOverlay: no scene named nowhere"), std::string::npos) << said;
  EXPECT_NE(said.find("gotoScene: no scene named elsewhere"), std::string::npos) << said;
  EXPECT_TRUE(log.empty());
  EXPECT_FALSE(scenes.overlayOpen());
  EXPECT_EQ(scenes.currentScene(), "a");
}

// A guard that keeps "b" out of reach: a move there goes to "a" instead, with the handlers of a
// move to "a"; an overlay it turns away is not opened; the guard sees every move asked for.
TEST_F(SceneLifecycle, AGuardRedirectsMovesAndTurnsOverlaysAway) {
  std::vector<std::string> asked;
  scenes.setGuard([&asked](const std::string& name) {
    asked.push_back(name);
    return name == "b" || name == "s" ? std::string("a") : name;
  });
  scenes.gotoScene("b");
  EXPECT_EQ(log, (Log{"a.load", "a.create", "a.show.will", "a.show.did"}));
  EXPECT_EQ(scenes.currentScene(), "a");
  log.clear();
  scenes.showOverlay("s");
  EXPECT_FALSE(scenes.overlayOpen());
  scenes.gotoScene("b");  // the current scene already: nothing runs
  EXPECT_TRUE(log.empty());
  EXPECT_EQ(asked, (std::vector<std::string>{"b", "s", "b"}));

  scenes.setGuard({});
  scenes.gotoScene("b");
  EXPECT_EQ(scenes.currentScene(), "b");
}

TEST_F(SceneLifecycle, MovingWithAnOverlayOpenClosesItFirst) {
  scenes.gotoScene("a");
  scenes.showOverlay("s");
  frames();
  log.clear();
  scenes.gotoScene("b");
  // No frames run between the move and the check, so the overlay's whole closing, up to its
  // destroy, happens inside gotoScene() without waiting for a slide. Loading "b" still comes
  // before it.
  const Log expected = {"b.load",   "s.hide.will", "s.hide.did", "s.destroy", "a.hide.will",
                        "b.create", "b.show.will", "a.hide.did", "b.show.did"};
  EXPECT_EQ(log, expected);
  EXPECT_FALSE(scenes.overlayOpen());
}

TEST_F(SceneLifecycle, RemovedViewsComeBackAndModuleStateSurvives) {
  scenes.gotoScene("a");
  auto* a = static_cast<LoggingScene*>(scenes.scene("a"));
  // A weak pointer lets the test watch the view without keeping it alive; a shared one would make
  // the expiry check below fail.
  std::weak_ptr<DisplayObject> oldView = a->view().shared_from_this();
  scenes.gotoScene("b");
  scenes.removeHidden();
  EXPECT_FALSE(a->hasView());
  EXPECT_TRUE(scenes.scene("b")->hasView());  // the current scene keeps its view
  // The old view is expected to be freed by the time collect() returns. After removeHidden() alone
  // the test asks only that the scene has no view.
  scenes.collect();
  EXPECT_TRUE(oldView.expired());
  scenes.gotoScene("a");
  EXPECT_EQ(scenes.scene("a"), a);  // the same module instance
  // One create for the first entry and one for the return. The count could not reach 2 if the
  // module had been built anew with its view.
  EXPECT_EQ(a->creates, 2);
  EXPECT_TRUE(a->view().visible());
  EXPECT_FALSE(scenes.scene("b")->view().visible());
}

TEST_F(SceneLifecycle, MoveRequestedDuringAMoveRunsAfterIt) {
  struct Redirect : LoggingScene {
    using LoggingScene::LoggingScene;
    void show(Phase phase, const SceneParams& params) override {
      // The base call comes first so that "r.show.will" is logged before the move is asked for.
      LoggingScene::show(phase, params);
      if (phase == Phase::Will) scenes().gotoScene("b");
    }
  };
  scenes.add("r", [this] { return std::make_unique<Redirect>(log); });
  scenes.gotoScene("r");
  // "r.show.did" stands before "b.load": the request made during "r.show.will" waits until the
  // move to "r" is complete, and then runs as an ordinary move.
  const Log expected = {"r.load",      "r.create", "r.show.will", "r.show.did", "b.load",
                        "r.hide.will", "b.create", "b.show.will", "r.hide.did", "b.show.did"};
  EXPECT_EQ(log, expected);
  EXPECT_EQ(scenes.currentScene(), "b");
}

// A completion bound to a view runs while that view lives and never after it is dropped or
// replaced, for a kept scene and for an overlay that is built anew at each opening.
TEST_F(SceneLifecycle, BoundCompletionsRunOnlyForTheirOwnView) {
  int calls = 0;
  // Wraps a callback in the scene's bound(), which ties it to the view the scene has at that
  // moment. Each run adds n, so an unchanged total shows that a call was dropped.
  auto completion = [&](Scene& scene) { return scene.bound([&](int n) { calls += n; }); };

  scenes.gotoScene("a");
  Scene& a = *scenes.scene("a");
  auto live = completion(a);
  live(1);
  EXPECT_EQ(calls, 1);

  scenes.gotoScene("b");
  live(1);  // hidden but kept: the view is still there
  EXPECT_EQ(calls, 2);
  scenes.removeHidden();
  live(1);
  EXPECT_EQ(calls, 2);
  scenes.gotoScene("a");  // a new view: the old completion stays dropped
  live(1);
  EXPECT_EQ(calls, 2);
  // A completion made after the return belongs to the new view and runs, while the one made for
  // the removed view stays silent on the same scene.
  completion(a)(1);
  EXPECT_EQ(calls, 3);

  scenes.showOverlay("s");
  frames();
  auto first = completion(*scenes.overlay());
  scenes.hideOverlay();
  frames();
  scenes.showOverlay("s");
  frames();
  // The overlay is open again here, so only a binding to the view itself, and not to the scene's
  // name or its being shown, keeps this call from running.
  first(1);
  EXPECT_EQ(calls, 3);

  // Scene "b" was left for "a" above, so it is hidden and loses its view here.
  scenes.removeHidden();
  completion (*scenes.scene("b"))(1);  // made while the scene has no view at all
  EXPECT_EQ(calls, 3);
}

// A view outlives its visit: a completion made in one visit does nothing in the next, though the
// view is the same, and only the newest request of a kind acts, in its own visit only.
TEST_F(SceneLifecycle, VisitCompletionsRunOnlyInTheirVisitAndOnlyTheNewestOfAKind) {
  std::vector<std::string> ran;
  scenes.gotoScene("a");
  Scene& a = *scenes.scene("a");
  Scene::Latest search;
  auto inFirst = a.thisVisit([&] { ran.push_back("first visit"); });
  auto older = a.latest(search, [&] { ran.push_back("older search"); });
  auto newer = a.latest(search, [&] { ran.push_back("newer search"); });
  older();
  newer();
  inFirst();
  EXPECT_EQ(ran, (std::vector<std::string>{"newer search", "first visit"}));

  auto leftBehind = a.latest(search, [&] { ran.push_back("search of the first visit"); });
  scenes.gotoScene("b");
  inFirst();  // hidden: the visit is over, the view kept
  scenes.gotoScene("a");
  ASSERT_TRUE(a.hasView());
  inFirst();
  leftBehind();  // still the newest search, but of an earlier visit
  a.thisVisit([&] { ran.push_back("second visit"); })();
  auto fromCache = a.latest(search, [&] { ran.push_back("superseded"); });
  Scene::supersede(search);
  fromCache();
  EXPECT_EQ(ran, (std::vector<std::string>{"newer search", "first visit", "second visit"}));

  scenes.showOverlay("s");
  frames();
  Scene& s = *scenes.overlay();
  auto inOverlay = s.thisVisit([&] { ran.push_back("overlay"); });
  scenes.hideOverlay();  // its visit ends as it begins to slide out
  inOverlay();
  EXPECT_EQ(ran.back(), "second visit");
  a.thisVisit([&] { ran.push_back("beneath the overlay"); })();
  EXPECT_EQ(ran.back(), "beneath the overlay");
}
