// The scene manager: one instance per scene module, views on the stage, moves and the overlay.
#include <cstdio>

#include "platform/display.h"
#include "platform/scene.h"

namespace platform {
namespace {

// A static inside the function exists from the first call, so registrations from other files work
// whatever order their initialisers run in.
std::map<std::string, SceneFactory>& registry() {
  static std::map<std::string, SceneFactory> table;  // filled before main by QUILLORA_SCENE
  return table;
}

}  // namespace

void registerScene(const std::string& name, SceneFactory factory) {
  registry()[name] = std::move(factory);
}

bool sceneRegistered(const std::string& name) {
  return registry().count(name) != 0;
}

std::vector<std::string> registeredScenes() {
  std::vector<std::string> names;
  for (const auto& [name, factory] : registry()) names.push_back(name);
  return names;
}

// Callers must know that the view exists (see hasView): without one the program stops here.
Group& Scene::view() {
  if (!view_) {
    std::fprintf(stderr, "scene %s has no view\n", name_.c_str());
    std::abort();
  }
  return *view_;
}

SceneManager::SceneManager(Stage& stage, Animator& animator) : stage_(stage), animator_(animator) {}

SceneManager::~SceneManager() {
  // The slide's callbacks hold `this` and must not run after it is gone.
  if (overlayAnim_) animator_.cancel(overlayAnim_);
}

void SceneManager::add(const std::string& name, SceneFactory factory) {
  local_[name] = std::move(factory);
}

// Makes a scene on first request and returns the same instance from then on. A factory given to
// add() wins over a registered one of the same name; null when neither exists.
Scene* SceneManager::scene(const std::string& name) {
  if (auto it = scenes_.find(name); it != scenes_.end()) return it->second.get();
  const SceneFactory* factory = nullptr;
  if (auto it = local_.find(name); it != local_.end()) {
    factory = &it->second;
  } else if (auto jt = registry().find(name); jt != registry().end()) {
    factory = &jt->second;
  }
  if (!factory) return nullptr;
  auto made = (*factory)();
  Scene* scene = made.get();
  scene->name_ = name;
  scene->manager_ = this;
  // Stored before onFirstLoad, so that a lookup of the same name from inside it finds this
  // instance instead of making a second.
  scenes_[name] = std::move(made);
  scene->onFirstLoad();
  return scene;
}

std::string SceneManager::currentScene() const {
  return current_ ? current_->name() : "";
}

// A move asked for while another is under way, say from a scene's show or hide, waits in the queue
// and runs once that one has ended, in the order asked.
void SceneManager::gotoScene(const std::string& name, const SceneParams& params) {
  if (moving_) {
    queued_.emplace_back(name, params);
    return;
  }
  move(name, params);
  runQueued();
}

void SceneManager::runQueued() {
  while (!queued_.empty() && !moving_) {
    auto [name, params] = std::move(queued_.front());
    // Taken off the queue before the move, which may append further entries.
    queued_.erase(queued_.begin());
    move(name, params);
  }
}

void SceneManager::move(const std::string& asked, const SceneParams& params) {
  // The guard may send the move elsewhere; everything below uses its answer, not the name asked
  // for.
  const std::string name = guard_ ? guard_(asked) : asked;
  Scene* next = scene(name);
  if (!next) {
    std::fprintf(stderr, "gotoScene: no scene named %s\n", name.c_str());
    return;
  }
  // Asking for the current scene does nothing at all: an open overlay stays and the params are
  // dropped.
  if (next == current_) return;
  moving_ = true;
  // Closed before the next scene's view is checked: if the overlay's own scene is the one moved
  // to, its overlay view is dropped here and makeView builds a new one among the scenes.
  if (overlay_) closeOverlayNow();
  Scene* old = current_;
  if (old) {
    ++old->visit_;  // what its visit asked for no longer reaches it
    old->hide(Phase::Will);
  }
  current_ = next;  // from here on the new scene is the current one, also in its create
  ++next->visit_;
  if (!next->hasView()) makeView(*next, params, false);
  next->show(Phase::Will, params);
  // The old scene may have lost its view by now: current_ has changed, so a removeHidden() called
  // from a hook counts it as hidden.
  if (old && old->hasView()) old->view().setVisible(false);
  if (next->hasView()) {
    next->view().setVisible(true);
    next->view().toFront();
  }
  if (old) old->hide(Phase::Did);
  next->show(Phase::Did, params);
  moving_ = false;
}

// An overlay's view is visible at once, as it slides in; a scene's stays hidden until move() shows
// it. The view is on the stage before create fills it.
void SceneManager::makeView(Scene& scene, const SceneParams& params, bool inOverlay) {
  scene.view_ = Group::create();
  ++scene.viewGeneration_;
  scene.view_->setName(scene.name());
  scene.view_->setVisible(inOverlay);
  (inOverlay ? stage_.overlay() : stage_.scenes()).insert(scene.view_);
  scene.create(*scene.view_, params);
}

void SceneManager::dropView(Scene& scene) {
  if (!scene.view_) return;
  // destroy runs while the scene still has its view, so it can still use it.
  scene.destroy();
  ++scene.viewGeneration_;  // completions bound to this view stop here
  scene.view_->removeSelf();
  // Kept in dropped_ so that the view outlives this call, which may come from code running inside
  // it.
  dropped_.push_back(std::move(scene.view_));
  scene.view_.reset();
}

// Only the views go; the scene instances stay in scenes_ and get a new view when next shown.
void SceneManager::removeHidden() {
  for (auto& [name, scene] : scenes_) {
    if (scene.get() != current_ && scene.get() != overlay_) dropView(*scene);
  }
}

void SceneManager::setBlocker(bool on) {
  if (blocker_) {
    blocker_->removeSelf();
    blocker_.reset();
  }
  if (!on) return;
  // Wider than any window, so the bands are covered too; transparent.
  auto blocker = RectShape::create(-4000, -4000, 8000, 8000);
  blocker->setFillColor(std::nullopt);
  blocker->setName("overlay blocker");
  blocker->addTouchListener([](const TouchEvent&) { return true; });
  stage_.overlay().insertAt(0, blocker);
  blocker_ = blocker;
}

void SceneManager::showOverlay(const std::string& name, const SceneParams& params) {
  if (overlay_ || !current_) return;
  // An overlay cannot be redirected: a guard that answers with another name refuses it.
  if (guard_ && guard_(name) != name) return;
  Scene* shown = scene(name);
  if (!shown) {
    std::fprintf(stderr, "showOverlay: no scene named %s\n", name.c_str());
    return;
  }
  if (shown == current_) return;
  if (shown->hasView()) dropView(*shown);  // an overlay is always built anew
  shown->parent_ = current_;
  overlay_ = shown;
  overlayClosing_ = false;
  setBlocker(true);
  ++shown->visit_;
  makeView(*shown, params, true);
  shown->view().setX(-kContentWidth);
  shown->show(Phase::Will, params);
  if (overlay_ != shown || overlayClosing_) return;  // closed from its own show(Will)
  // Slides from one content width left of its place to 0: at p = 0.25 it is still 0.75 of a width
  // away.
  overlayAnim_ = animator_.start(
      overlayInMs, [shown](double p) { shown->view().setX(-kContentWidth * (1 - p)); },
      [this, shown, params] {
        // Cleared before the hook, so that a hideOverlay() from show(Did) does not try to finish
        // this ended animation.
        overlayAnim_ = 0;
        shown->show(Phase::Did, params);
      });
}

void SceneManager::hideOverlay() {
  if (!overlay_ || overlayClosing_) return;
  Scene* shown = overlay_;
  if (overlayAnim_) animator_.finish(overlayAnim_);  // still sliding in: show(Did) runs first
  // That show(Did) may itself have closed the overlay or begun to.
  if (overlay_ != shown || overlayClosing_) return;
  overlayClosing_ = true;
  ++shown->visit_;
  shown->hide(Phase::Will);
  // Starts from where the view stands, so it does not jump if it is not at 0.
  const double from = shown->hasView() ? shown->view().x() : 0;
  overlayAnim_ = animator_.start(
      overlayOutMs,
      [shown, from](double p) {
        if (shown->hasView()) shown->view().setX(from + (-kContentWidth - from) * p);
      },
      [this] {
        overlayAnim_ = 0;
        finishOverlayHide();
      });
}

// hide(Did) comes while the view, the parent and overlay_ are still in place; they are cleared
// only after it.
void SceneManager::finishOverlayHide() {
  Scene* shown = overlay_;
  if (!shown) return;
  shown->hide(Phase::Did);
  dropView(*shown);
  shown->parent_ = nullptr;
  overlay_ = nullptr;
  overlayClosing_ = false;
  setBlocker(false);
}

// Closes without a slide, for a move that cannot wait; overlay_ must be set. If hideOverlay() had
// already begun, its hide(Will) has run and is not repeated.
void SceneManager::closeOverlayNow() {
  if (overlayAnim_) {
    animator_.cancel(overlayAnim_);
    overlayAnim_ = 0;
  }
  if (!overlayClosing_) {
    ++overlay_->visit_;
    overlay_->hide(Phase::Will);
  }
  overlayClosing_ = true;
  finishOverlayHide();
}

}  // namespace platform
