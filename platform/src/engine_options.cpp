// The engine's command-line options; the app's own ones pass through in `rest`.
#include <charconv>

#include "platform/engine.h"

namespace platform {
namespace {

// Takes a number only if it fills the whole text and lies within low and high, both included.
// "3x", "+3" and an empty text fail, and out is then left unchanged.
bool parseWhole(std::string_view text, int low, int high, int& out) {
  int value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size() || value < low || value > high)
    return false;
  out = value;
  return true;
}

// "N/M": the N-th of M windows side by side.
bool parsePlace(const std::string& text, int& place, int& places) {
  const auto slash = text.find('/');
  if (slash == std::string::npos) return false;
  int n = 0, m = 0;
  // "2/3" is the second of three; "3/2" fails because n exceeds m, and "1/2/3" because "2/3" isn't
  // a whole number.
  if (!parseWhole(std::string_view(text).substr(0, slash), 1, 8, n) ||
      !parseWhole(std::string_view(text).substr(slash + 1), 1, 8, m) || n > m)
    return false;
  place = n;
  places = m;
  return true;
}

}  // namespace

EngineOptions parseOptions(const std::vector<std::string>& args, std::string& error) {
  EngineOptions options;
  // The window is fitted unless --scale names a size.
  options.fitWindow = true;
  error.clear();
  // Options that simply store a text share one branch below. The pointers lead into the local
  // options object, so it must stay in place during the loop.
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
      if (!hasValue || !parseWhole(args[i + 1], 1, 8, options.scale)) {
        error = "--scale needs a whole number from 1 to 8" +
                (hasValue ? ", not \"" + args[i + 1] + "\"" : std::string());
        // Errors return fresh options, never half-filled ones; the caller tells failure by the
        // error text.
        return EngineOptions{};
      }
      options.fitWindow = false;
      ++i;
    } else if (arg == "--place") {
      if (!hasValue || !parsePlace(args[i + 1], options.place, options.places)) {
        error = "--place needs N/M, the N-th of M windows side by side (for example 1/2)" +
                (hasValue ? ", not \"" + args[i + 1] + "\"" : std::string());
        return EngineOptions{};
      }
      ++i;
    } else if (auto it = valued.find(arg); it != valued.end()) {
      // The next argument is taken as the value whatever it looks like: "--script --headless"
      // names a script called "--headless".
      if (!hasValue || args[i + 1].empty()) {
        error = arg + " needs a value";
        return EngineOptions{};
      }
      *it->second = args[++i];
    } else {
      // Unknown arguments aren't errors here; they keep their order for the app.
      options.rest.push_back(arg);
    }
  }
  // It names a folder: the same rule as the profile's folders.
  const bool plain =
      options.profile != "." && options.profile != ".." &&
      options.profile.find_first_not_of(
          "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789._-") == std::string::npos;
  // Checked after the loop, so it covers the default and the last --profile given. With no slash
  // allowed and "." and ".." refused, the name stays a single folder below its parent.
  if (!plain) {
    error = "--profile must be a plain name (letters, digits, '.', '_' and '-')";
    return EngineOptions{};
  }
  return options;
}

EngineOptions parseOptions(int argc, char** argv, std::string& error) {
  std::vector<std::string> args;
  // Starts at 1 because argv[0] is the program's name.
  for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
  return parseOptions(args, error);
}

}  // namespace platform
