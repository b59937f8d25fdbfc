// Screens and the scene manager.
//
// A screen is a Scene registered by name (QUILLORA_SCENE). The manager makes one instance per
// scene the first time it is entered and keeps it for the whole run, so members are the screen's
// module state: they survive removeHidden(), which drops only the view.
//
// Order of the handlers on a move from `old` to `next` (gotoScene):
//   next.onFirstLoad (first entry only), old.hide(Will), next.create (when it has no view),
//   next.show(Will), [old's view hidden, next's view shown], old.hide(Did), next.show(Did).
// An overlay (showOverlay) runs overlay.create, overlay.show(Will), slides in (400 ms),
// overlay.show(Did); hideOverlay runs overlay.hide(Will), slides out (250 ms), overlay.hide(Did),
// overlay.destroy: an overlay is built anew at every opening. The scene beneath gets no handler
// calls and no touches while an overlay is open, and stays the current scene.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/animation.h"

namespace platform {

class DisplayObject;
class Group;
class Stage;
class Engine;
class SceneManager;

enum class Phase { Will, Did };

// Named values handed to a scene's create and show: strings, numbers or any JSON.
class SceneParams {
 public:
  SceneParams() = default;
  SceneParams(std::initializer_list<std::pair<const std::string, nlohmann::json>> values)
      : values_(values) {}

  SceneParams& set(const std::string& name, nlohmann::json value);
  bool has(const std::string& name) const { return values_.count(name) != 0; }
  // The value, or none when it is missing.
  std::optional<nlohmann::json> get(const std::string& name) const;
  // A string value as it is, a number as its text; `fallback` when missing.
  std::string string(const std::string& name, const std::string& fallback = "") const;
  // A number, or a string holding one; `fallback` when missing or not a number.
  double number(const std::string& name, double fallback = 0) const;
  const std::map<std::string, nlohmann::json>& values() const { return values_; }

 private:
  std::map<std::string, nlohmann::json> values_;
};

class Scene {
 public:
  virtual ~Scene() = default;

  // Once per run, before the scene is first entered (module-level statements go here).
  virtual void onFirstLoad() {}
  // The view is empty and already on the stage (hidden until show).
  virtual void create(Group& view, const SceneParams& params) {
    (void)view;
    (void)params;
  }
  virtual void show(Phase phase, const SceneParams& params) {
    (void)phase;
    (void)params;
  }
  virtual void hide(Phase phase) { (void)phase; }
  // The view is about to be removed; it is freed after the handler returns.
  virtual void destroy() {}
  // The back key. Return false (the default) when the scene offers no back handler; a scene that
  // offers one returns true, even when its handler does nothing.
  virtual bool backPressed() { return false; }

  const std::string& name() const { return name_; }
  // The view exists from create to destroy.
  bool hasView() const { return view_ != nullptr; }
  Group& view();
  SceneManager& scenes() { return *manager_; }
  // For an overlay: the scene beneath it (the one that opened it); otherwise null.
  Scene* parent() const { return parent_; }

  // Wraps a completion (network reply, timer, dialog answer) that touches this screen's view so
  // that it runs only while the view it was made for still exists. Once that view is dropped
  // (removeHidden, a closing overlay) or replaced by a new one, the call does nothing, so late
  // replies never reach freed parts. Completions that only update session state need no wrapper.
  template <class Fn>
  auto bound(Fn fn) {
    return [this, generation = viewGeneration_, fn = std::move(fn)](auto&&... args) mutable {
      if (viewAlive(generation)) fn(std::forward<decltype(args)>(args)...);
    };
  }
  // Which view is current: a new number for every view made, and again when it is dropped.
  std::uint64_t viewGeneration() const { return viewGeneration_; }
  bool viewAlive(std::uint64_t generation) const {
    return view_ != nullptr && generation == viewGeneration_;
  }

  // A visit lasts from the moment the screen begins to show until it begins to hide; the view
  // outlives it (a hidden screen keeps its view until removeHidden), so `bound` alone lets a
  // reply asked for in one visit act on the next. `thisVisit` wraps a completion so that it runs
  // only during the visit it was made in, and only while that visit's view exists.
  template <class Fn>
  auto thisVisit(Fn fn) {
    return bound([this, visit = visit_, fn = std::move(fn)](auto&&... args) mutable {
      if (visit == visit_) fn(std::forward<decltype(args)>(args)...);
    });
  }
  // A kind of request of which only the newest acts ("only the latest search / list / picture"):
  // a screen keeps one per kind as a member.
  class Latest {
    friend class Scene;
    std::uint64_t made_ = 0;
  };
  // Wraps a completion of a request of `kind` so that it runs only while no newer request of that
  // kind was made, and only during the visit it was made in. `kind` belongs to this screen, which
  // lives for the whole run.
  template <class Fn>
  auto latest(Latest& kind, Fn fn) {
    return thisVisit([&kind, made = ++kind.made_, fn = std::move(fn)](auto&&... args) mutable {
      if (made == kind.made_) fn(std::forward<decltype(args)>(args)...);
    });
  }
  // Makes every request of `kind` still on its way stale, as a newer one would.
  static void supersede(Latest& kind) { ++kind.made_; }
  std::uint64_t visit() const { return visit_; }

 private:
  friend class SceneManager;
  std::string name_;
  SceneManager* manager_ = nullptr;
  std::shared_ptr<Group> view_;
  std::uint64_t viewGeneration_ = 0;
  std::uint64_t visit_ = 0;  // a new number when the screen begins to show, and to hide
  Scene* parent_ = nullptr;
};

using SceneFactory = std::function<std::unique_ptr<Scene>()>;

// The process-wide table of scene modules that QUILLORA_SCENE fills.
void registerScene(const std::string& name, SceneFactory factory);
bool sceneRegistered(const std::string& name);
// Every name in the table, in order.
std::vector<std::string> registeredScenes();

class SceneManager {
 public:
  // `stage` holds the views (scene layer) and the overlay (overlay layer).
  SceneManager(Stage& stage, Animator& animator);
  ~SceneManager();
  SceneManager(const SceneManager&) = delete;
  SceneManager& operator=(const SceneManager&) = delete;

  // Moves at once to `name`. A call made while handlers of another move run is done right after
  // that move. An open overlay is closed first, without its slide. Going to the current scene does
  // nothing. Unknown names are logged and ignored.
  void gotoScene(const std::string& name, const SceneParams& params = {});
  // Opens `name` as a modal overlay over the current scene (its parent). Ignored when an overlay
  // is already open or there is no current scene; an unknown name is logged and ignored.
  void showOverlay(const std::string& name, const SceneParams& params = {});
  // Closes the open overlay with its slide (ignored when none is open or it is already closing).
  void hideOverlay();
  // Drops the views of all hidden scenes (not the current one nor the overlay): each runs destroy
  // now and create again when next entered.
  void removeHidden();

  // Where a move may lead: the guard gets the scene a move or an overlay asks for and returns the
  // scene to go to instead, or the same name to let it through. A move goes to the guard's
  // choice; an overlay the guard turns away is not opened. Every move passes it, whoever asks,
  // so a screen that must stay out of reach cannot be reached by a way nobody thought of.
  using Guard = std::function<std::string(const std::string& name)>;
  void setGuard(Guard guard) { guard_ = std::move(guard); }

  // The current scene's name ("" before the first move); an overlay never is the current scene.
  std::string currentScene() const;
  Scene* current() const { return current_; }
  Scene* overlay() const { return overlay_; }
  // True from showOverlay until the overlay's hide(Did) has run.
  bool overlayOpen() const { return overlay_ != nullptr; }
  // The scene instance, made (and its onFirstLoad run) on first use; null for an unknown name.
  Scene* scene(const std::string& name);

  // Frees removed views. The loop calls it between handlers, so a handler that removes its own
  // scene's view (through a move) never runs on a freed object.
  void collect() { dropped_.clear(); }

  // Scenes known only to this manager (tests); they take precedence over the process-wide table.
  void add(const std::string& name, SceneFactory factory);

  // Set by the engine so scenes can reach it.
  void setEngine(Engine* engine) { engine_ = engine; }
  Engine* engine() const { return engine_; }

  static constexpr int overlayInMs = 400;
  static constexpr int overlayOutMs = 250;

 private:
  void move(const std::string& name, const SceneParams& params);
  void makeView(Scene& scene, const SceneParams& params, bool inOverlay);
  void dropView(Scene& scene);
  void closeOverlayNow();
  void finishOverlayHide();
  void runQueued();
  void setBlocker(bool on);

  Stage& stage_;
  Animator& animator_;
  Engine* engine_ = nullptr;
  std::map<std::string, SceneFactory> local_;
  std::map<std::string, std::unique_ptr<Scene>> scenes_;
  Guard guard_;
  Scene* current_ = nullptr;
  Scene* overlay_ = nullptr;
  AnimationId overlayAnim_ = 0;
  bool overlayClosing_ = false;
  bool moving_ = false;
  std::vector<std::pair<std::string, SceneParams>> queued_;
  std::shared_ptr<DisplayObject>
      blocker_;  // under the overlay: keeps touches from the scene beneath
  std::vector<std::shared_ptr<Group>> dropped_;  // removed views, freed at collect()
};

namespace detail {
struct SceneRegistrar {
  SceneRegistrar(const char* name, SceneFactory factory) {
    registerScene(name, std::move(factory));
  }
};
}  // namespace detail

}  // namespace platform

#define QUILLORA_SCENE_CAT2(a, b) a##b
#define QUILLORA_SCENE_CAT(a, b) QUILLORA_SCENE_CAT2(a, b)
// Registers a scene module under its name, at program start:  QUILLORA_SCENE("scene_menu",
// MenuScene)
#define QUILLORA_SCENE(name, Type)                                    \
  static const ::platform::detail::SceneRegistrar QUILLORA_SCENE_CAT( \
      quillora_scene_registrar_, __LINE__)(name, [] { return std::make_unique<Type>(); })
