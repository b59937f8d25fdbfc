// The camera. A capture completes later, on the loop, as a phone's camera sheet does: with the
// photo's file, or with none when the player took no photo.
//
// On the desktop a folder stands in for it: "taking a photo" gives the newest picture put there
// (the --camera-dir option); without one, the window system's file chooser where it has one.
// Tests use ScriptedCamera and answer each capture themselves.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform {

class Timers;

// The photo taken, or none (cancelled, nothing to take, no camera).
using PhotoListener = std::function<void(const std::optional<std::filesystem::path>& photo)>;

class Camera {
 public:
  virtual ~Camera() = default;
  virtual bool hasCamera() const = 0;
  // Starts one capture; `done` runs exactly once, never inside this call.
  virtual void capture(PhotoListener done) = 0;
  // Without a camera: how the player can give a picture all the same, said with the game's
  // "No camera" alert ("" where there is no other way, as on a phone).
  virtual std::string withoutCamera() const { return ""; }
};

// The folder camera: present when `folder` is an existing folder; a capture gives its newest
// .jpg, .jpeg or .png file (by modification time, then by name) on the next turn of the loop.
// An empty path: no camera.
std::unique_ptr<Camera> makeFolderCamera(std::filesystem::path folder, Timers& timers);

// The desktop window's camera: the folder camera when it has its folder, else the file chooser
// `chooser` (a program and its fixed arguments, run without a shell, printing the chosen file's
// path; empty: none), else no camera, with what the window takes instead (a dropped file, the
// folder option). The chooser runs as a child process beside the loop, which goes on meanwhile;
// an empty answer or a failing exit is a capture cancelled.
std::unique_ptr<Camera> makeWindowCamera(std::unique_ptr<Camera> folder,
                                         std::vector<std::string> chooser, Timers& timers);
// The file chooser this machine offers for a picture: zenity or kdialog, if either is on PATH.
std::vector<std::string> findFileChooser();

// For tests: records every capture and keeps it open until the test answers it.
class ScriptedCamera final : public Camera {
 public:
  void setPresent(bool present) { present_ = present; }
  bool hasCamera() const override { return present_; }
  void capture(PhotoListener done) override;
  std::string withoutCamera() const override { return withoutCamera_; }
  void setWithoutCamera(std::string text) { withoutCamera_ = std::move(text); }

  std::size_t started() const { return started_; }
  std::size_t open() const { return open_.size(); }
  // Answers the oldest open capture with `photo` (none: the player cancelled). False when no
  // capture is open.
  bool complete(const std::optional<std::filesystem::path>& photo);

 private:
  bool present_ = true;
  std::string withoutCamera_;
  std::size_t started_ = 0;
  std::vector<PhotoListener> open_;
};

}  // namespace platform
