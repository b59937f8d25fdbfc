// The engine's command-line options; the app's own ones pass through in `rest`.
#include <charconv>

#include "platform/engine.h"

namespace platform {
namespace {

bool parseScale(const std::string& text, int& scale) {
  int value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size() || value < 1 || value > 8) return false;
  scale = value;
  return true;
}

}  // namespace

EngineOptions parseOptions(const std::vector<std::string>& args, std::string& error) {
  EngineOptions options;
  error.clear();
  const std::map<std::string, std::string*> valued = {{"--profile", &options.profile},
                                                      {"--script", &options.script},
                                                      {"--dump-ui", &options.dumpUi},
                                                      {"--camera-dir", &options.cameraDir}};
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    const bool hasValue = i + 1 < args.size();
    if (arg == "--headless") {
      options.headless = true;
    } else if (arg == "--simulator") {
      options.simulator = true;
    } else if (arg == "--scale") {
      if (!hasValue || !parseScale(args[i + 1], options.scale)) {
        error = "--scale needs a whole number from 1 to 8";
        return EngineOptions{};
      }
      ++i;
    } else if (auto it = valued.find(arg); it != valued.end()) {
      if (!hasValue || args[i + 1].empty()) {
        error = arg + " needs a value";
        return EngineOptions{};
      }
      *it->second = args[++i];
    } else {
      options.rest.push_back(arg);
    }
  }
  if (options.profile.find('/') != std::string::npos || options.profile == "." ||
      options.profile == "..") {
    error = "--profile must be a plain name";  // it names a folder
    return EngineOptions{};
  }
  return options;
}

EngineOptions parseOptions(int argc, char** argv, std::string& error) {
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
  return parseOptions(args, error);
}

}  // namespace platform
