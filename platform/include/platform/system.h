// What the app may ask of the system it runs on.
#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace platform {

class System {
 public:
  System(std::string platformName, bool simulator)
      : platformName_(std::move(platformName)), simulator_(simulator) {}

  // "desktop" or "headless".
  const std::string& platformName() const { return platformName_; }
  // "simulator" with --simulator, else "device".
  std::string environment() const { return simulator_ ? "simulator" : "device"; }

  // Handlers run when the app comes back to the foreground (the window is restored or regains
  // focus after being minimised; tests call resume()).
  void onResume(std::function<void()> handler) { resumeHandlers_.push_back(std::move(handler)); }
  void resume() {
    auto handlers = resumeHandlers_;
    for (auto& handler : handlers) handler();
  }

  // A file dropped on the game's window (drag and drop on the desktop; tests and scripts drop one
  // through Engine::dropFile). Every handler added gets the file's path; the id removes it again.
  using DropHandler = std::function<void(const std::filesystem::path& file)>;
  int onFileDropped(DropHandler handler) {
    dropHandlers_[++lastDropId_] = std::move(handler);
    return lastDropId_;
  }
  void removeDropHandler(int id) { dropHandlers_.erase(id); }
  void fileDropped(const std::filesystem::path& file) {
    auto handlers = dropHandlers_;  // a handler may remove itself
    for (auto& [id, handler] : handlers) handler(file);
  }

  void setStatusBarHidden(bool hidden) { statusBarHidden_ = hidden; }
  bool statusBarHidden() const { return statusBarHidden_; }

  // The number on the app's icon (shown in the window title on the desktop).
  void setBadge(int number) {
    badge_ = number;
    titleChanged();
  }
  int badge() const { return badge_; }
  // Who plays in this window, so that two windows side by side tell their players apart.
  void setPlayerName(std::string name) {
    playerName_ = std::move(name);
    titleChanged();
  }
  // "Quillora", then " — " and the player's name once known, then the badge as " (N)".
  std::string windowTitle() const {
    std::string title = "Quillora";
    if (!playerName_.empty()) title += " \u2014 " + playerName_;
    if (badge_ > 0) title += " (" + std::to_string(badge_) + ")";
    return title;
  }
  void onTitleChanged(std::function<void(const std::string&)> handler) {
    onTitle_ = std::move(handler);
  }

 private:
  void titleChanged() {
    if (onTitle_) onTitle_(windowTitle());
  }

  std::string platformName_;
  bool simulator_;
  bool statusBarHidden_ = false;
  int badge_ = 0;
  std::string playerName_;
  std::vector<std::function<void()>> resumeHandlers_;
  std::function<void(const std::string&)> onTitle_;
  std::map<int, DropHandler> dropHandlers_;
  int lastDropId_ = 0;
};

}  // namespace platform
