/*
 * Reads the game's own options and checks the addresses and the certificate file. parseGameOptions
 * reports through its error argument, while the check functions return text that is empty on
 * success and otherwise a phrase such as "has no host", which checkSettings puts after the name
 * and value at fault. The values of --server and --ca-file are not kept here: they reach
 * checkSettings inside a Settings, so that has to be built from the same arguments first.
 */
#include "startup/command_line.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

const char* const kUsage =
    "usage: quillora [options]\n"
    "\n"
    "  --server ROOT     the game server's root address, e.g. https://127.0.0.1:8443/\n"
    "                    (the sign-in and push stand-ins are ROOT/graph/ and ROOT/push/)\n"
    "  --ca-file FILE    a certificate to trust besides the system's (the local server's\n"
    "                    cert.pem)\n"
    "  --profile NAME    whose folders and sign-in to use (default \"default\"); one game at a\n"
    "                    time per profile\n"
    "  --fb-user NAME    sign in as this test user of the sign-in stand-in (alice, bob, carol,\n"
    "                    dave); the profile keeps it for later launches\n"
    "  --sign-out        forget the profile's player: the sign-in sheet asks again\n"
    "  --scale N         window pixels per point, 1 to 8 (default: 2 where the screen has\n"
    "                    room, else what fits); the window can be resized\n"
    "  --place N/M       put the window N-th of M side by side on the screen\n"
    "  --camera-dir DIR  the camera: the newest picture in DIR is the photo taken\n"
    "  --headless        no window: real network and time (screenshots, scripts)\n"
    "  --script FILE     run a UI script (see docs/client.md); - reads it from standard\n"
    "                    input a line at a time and answers each line on standard output\n"
    "  --dump-ui FILE    write each screen's display tree to FILE (F12 in the window)\n"
    "  --simulator       report the simulator environment\n"
    "  --verbose         also print the launch arguments, push registration and raw replies\n"
    "  -h, --help        print this and exit\n"
    "\n"
    "Environment: QUILLORA_SETTINGS=FILE.json overrides the built-in settings;\n"
    "QUILLORA_FB_TOKEN=TOKEN signs in with a real access token.\n"
    "Keys: Escape or Backspace is the phone's back key.\n";

std::string startLine(const std::string& version, const Settings& settings,
                      const std::string& profile) {
  return "Quillora " + version + ", server " + settings.serverRoot + ", profile " + profile;
}

bool wantsHelp(const std::vector<std::string>& args) {
  for (const auto& arg : args)
    if (arg == "--help" || arg == "-h") return true;
  return false;
}

// Stops at the first problem and returns default options with error set, so a caller has to look
// at error before using the result. On success error is empty, whatever it held before.
GameOptions parseGameOptions(const std::vector<std::string>& rest, std::string& error) {
  GameOptions options;
  error.clear();
  for (std::size_t i = 0; i < rest.size(); ++i) {
    const std::string& arg = rest[i];
    if (arg == "--server" || arg == "--ca-file" || arg == "--fb-user") {
      // An empty value counts as missing. That lets an empty fbUser stand for "not given" in the
      // check after the loop.
      if (i + 1 >= rest.size() || rest[i + 1].empty()) {
        error = arg + " needs a value";
        return {};
      }
      if (arg == "--fb-user") options.fbUser = rest[i + 1];
      // Steps over the value, so one that begins with a dash is not taken for an unknown option.
      ++i;
    } else if (arg == "--sign-out") {
      options.signOut = true;
    } else if (arg == "--verbose") {
      options.verbose = true;
    } else if (arg.starts_with("-")) {
      error = "unknown option " + arg + " (quillora --help lists them)";
      return {};
    } else {
      error = "unexpected argument \"" + arg + "\" (quillora --help lists the options)";
      return {};
    }
  }
  // Tested after the loop so that the order in which the two options were typed makes no
  // difference.
  if (options.signOut && !options.fbUser.empty()) {
    error = "--sign-out and --fb-user cannot go together: --fb-user already changes the player";
    return {};
  }
  return options;
}

// Works from the outside in: scheme, characters, query, then user name, host and port. Each step
// relies on the earlier ones, and the first failure decides the message.
std::string checkAddress(const std::string& address) {
  constexpr std::string_view kScheme = "https://";
  if (!address.starts_with(kScheme)) return "is not an https:// address";
  // Read as unsigned char so that bytes above 0x7f pass; as negative chars they would compare
  // below the space and be refused.
  for (const unsigned char c : address)
    if (c <= ' ' || c == 0x7f) return "holds a space or a control character";
  const std::string rest = address.substr(kScheme.size());
  // Paths are appended to the root, and after a ? or # they would no longer be part of the path.
  if (rest.find_first_of("?#") != std::string::npos) return "has a query or a fragment";
  const std::string authority = rest.substr(0, rest.find('/'));
  if (authority.find('@') != std::string::npos) return "holds a user name";
  // host, [v6 host], host:port or [v6 host]:port
  const auto hostEnd = authority.starts_with("[") ? authority.find(']') : authority.find(':');
  if (authority.starts_with("[") && hostEnd == std::string::npos)
    return "has an unclosed [ in its host";
  const std::string host =
      authority.substr(0, hostEnd == std::string::npos ? hostEnd : hostEnd + (authority[0] == '['));
  const std::string after = authority.substr(host.size());
  if (host.empty() || host == "[]") return "has no host";
  if (after.empty()) return "";
  const std::string port = after.substr(1);
  // The order keeps std::stoi from throwing: by the time it runs, the port is known to be 1 to 5
  // digits, at most 99999. Text straight after a bracketed host, as in "[::1]8443", fails the
  // colon test.
  if (!after.starts_with(":") || port.empty() || port.size() > 5 ||
      port.find_first_not_of("0123456789") != std::string::npos || std::stoi(port) < 1 ||
      std::stoi(port) > 65535)
    return "has a port that is not a number from 1 to 65535";
  return "";
}

std::string checkCaFile(const std::string& file) {
  std::error_code ec;
  // Asked first because on some systems a folder opens as a stream without an error. With ec a
  // missing file does not throw here; it fails at the open below, which gives the system's reason.
  if (std::filesystem::is_directory(file, ec)) return "cannot be read (it is a folder)";
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::string("cannot be read (") + std::strerror(errno) + ")";
  std::ostringstream content;
  content << in.rdbuf();
  const std::string text = std::move(content).str();
  // Looks only for the PEM header line; the certificate itself is not decoded, so a damaged one
  // still passes.
  if (text.find("-----BEGIN CERTIFICATE-----") == std::string::npos)
    return "holds no PEM certificate (-----BEGIN CERTIFICATE-----)";
  return "";
}

// Returns the first error only. The service addresses are tested along with the server's, since an
// override can set them independently.
std::string checkSettings(const Settings& settings) {
  const std::pair<const char*, const std::string*> addresses[] = {
      {"--server", &settings.serverRoot},
      {"the sign-in service's address (graphBase)", &settings.graphBase},
      {"the push service's address (pushBase)", &settings.pushBase}};
  for (const auto& [what, address] : addresses) {
    if (auto why = checkAddress(*address); !why.empty())
      return std::string(what) + " \"" + *address + "\" " + why +
             " (for example https://127.0.0.1:8443/)";
  }
  if (!settings.caFile.empty()) {
    if (auto why = checkCaFile(settings.caFile); !why.empty())
      return "--ca-file " + settings.caFile + " " + why;
  }
  return "";
}
