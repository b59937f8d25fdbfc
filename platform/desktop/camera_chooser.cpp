// The desktop window's camera: the --camera-dir folder, else the desktop's file chooser. The
// chooser is a program of its own (zenity, kdialog) run as a child process with fixed arguments
// and no shell; the loop never waits for it but looks at its answer a few times a second.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string_view>
#include <system_error>

#include "platform/camera.h"
#include "platform/timers.h"

extern char** environ;

namespace platform {

namespace {

namespace fs = std::filesystem;

constexpr int kLookMs = 100;  // how often the chooser's answer is looked for
// Word joiners (U+2060) keep the option whole on its line: a line may break after a hyphen.
constexpr const char* kWithoutCamera =
    "Drop a picture file on the window, or start Quillora with "
    "--\u2060camera-\u2060dir DIR.";

class WindowCamera final : public Camera {
 public:
  WindowCamera(std::unique_ptr<Camera> folder, std::vector<std::string> chooser, Timers& timers)
      : folder_(std::move(folder)), chooser_(std::move(chooser)), timers_(timers) {}

  ~WindowCamera() override {
    // The player never answered: the chooser goes with the game.
    if (child_ > 0) {
      ::kill(child_, SIGTERM);
      ::waitpid(child_, nullptr, 0);
    }
    if (output_ >= 0) ::close(output_);
    if (look_) timers_.cancel(look_);
  }

  bool hasCamera() const override { return (folder_ && folder_->hasCamera()) || !chooser_.empty(); }

  std::string withoutCamera() const override { return kWithoutCamera; }

  void capture(PhotoListener done) override {
    if (folder_ && folder_->hasCamera()) return folder_->capture(std::move(done));
    // One chooser at a time: a second capture while it is open takes no photo.
    if (chooser_.empty() || child_ > 0 || !start()) {
      timers_.after(0, [done = std::move(done)] {
        if (done) done(std::nullopt);
      });
      return;
    }
    done_ = std::move(done);
    look_ = timers_.every(kLookMs, [this] { lookForAnswer(); });
  }

 private:
  // The chooser with its output on a pipe of ours, its input on nothing.
  bool start() {
    int pipe[2];
    if (::pipe2(pipe, O_CLOEXEC) != 0) return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, pipe[1], 1);
    std::vector<char*> argv;
    for (auto& arg : chooser_) argv.push_back(arg.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    const int failed = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipe[1]);
    if (failed != 0) {
      ::close(pipe[0]);
      return false;
    }
    ::fcntl(pipe[0], F_SETFL, ::fcntl(pipe[0], F_GETFL) | O_NONBLOCK);
    child_ = pid;
    output_ = pipe[0];
    answer_.clear();
    return true;
  }

  void lookForAnswer() {
    char buffer[4096];
    for (ssize_t n; (n = ::read(output_, buffer, sizeof buffer)) > 0;) {
      if (answer_.size() < 65536) answer_.append(buffer, static_cast<size_t>(n));
    }
    int status = 0;
    const pid_t ended = ::waitpid(child_, &status, WNOHANG);
    if (ended == 0) return;  // still choosing
    // Whatever it wrote before it ended.
    for (ssize_t n; (n = ::read(output_, buffer, sizeof buffer)) > 0;) {
      if (answer_.size() < 65536) answer_.append(buffer, static_cast<size_t>(n));
    }
    ::close(output_);
    output_ = -1;
    child_ = 0;
    timers_.cancel(look_);
    look_ = 0;
    std::optional<fs::path> photo;
    const bool chosen = ended > 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    std::string_view path = answer_;
    while (!path.empty() && (path.back() == '\n' || path.back() == '\r')) path.remove_suffix(1);
    std::error_code ec;
    // The path is the player's own choice; a chooser may still print nothing or a folder.
    if (chosen && !path.empty() && fs::is_regular_file(fs::path(path), ec)) photo = fs::path(path);
    PhotoListener done = std::move(done_);
    done_ = nullptr;
    if (done) done(photo);
  }

  std::unique_ptr<Camera> folder_;
  std::vector<std::string> chooser_;
  Timers& timers_;
  pid_t child_ = 0;
  int output_ = -1;
  std::string answer_;
  TimerId look_ = 0;
  PhotoListener done_;
};

// Whether `name` is a program in one of PATH's folders.
bool onPath(const std::string& name) {
  const char* path = std::getenv("PATH");
  if (!path) return false;
  std::string_view rest = path;
  while (!rest.empty()) {
    const auto colon = rest.find(':');
    const std::string_view dir = rest.substr(0, colon);
    if (!dir.empty() && ::access((fs::path(dir) / name).c_str(), X_OK) == 0) return true;
    if (colon == std::string_view::npos) break;
    rest.remove_prefix(colon + 1);
  }
  return false;
}

}  // namespace

std::unique_ptr<Camera> makeWindowCamera(std::unique_ptr<Camera> folder,
                                         std::vector<std::string> chooser, Timers& timers) {
  return std::make_unique<WindowCamera>(std::move(folder), std::move(chooser), timers);
}

std::vector<std::string> findFileChooser() {
  if (onPath("zenity"))
    return {"zenity", "--file-selection", "--title=Choose a picture",
            "--file-filter=Pictures | *.jpg *.jpeg *.png *.JPG *.JPEG *.PNG"};
  if (onPath("kdialog"))
    return {"kdialog",           "--title", "Choose a picture",
            "--getopenfilename", ".",       "*.jpg *.jpeg *.png *.JPG *.JPEG *.PNG|Pictures"};
  return {};
}

}  // namespace platform
