// The desktop's own window and services, for an engine the program gives none of its own.
#include "src/backend.h"

namespace platform {

std::unique_ptr<Backend> makeWindowBackend(const EngineOptions& options) {
  return makeSdlBackend(options);
}

std::unique_ptr<Network> makeSystemNetwork(const NetConfig& config, const Files& files) {
  return makeCurlNetwork(config, files);
}

std::unique_ptr<Audio> makeSystemAudio() {
  return makeSdlAudio();
}

// The folder camera first (--camera-dir), then the desktop's file chooser where there is one.
std::unique_ptr<Camera> makeSystemCamera(const EngineOptions& options, Timers& timers) {
  return makeWindowCamera(makeFolderCamera(options.cameraDir, timers), findFileChooser(), timers);
}

const char* systemPlatformName() {
  return "desktop";
}

}  // namespace platform
