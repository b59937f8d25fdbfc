// The game's command line as a person types it: --help, the game's own options next to the
// engine's, and the addresses and files checked before any window opens.
#pragma once

#include <string>
#include <vector>

#include "startup/settings.h"

// What `quillora --help` prints.
extern const char* const kUsage;

// True when any argument asks for the usage (--help or -h): it wins over everything else.
bool wantsHelp(const std::vector<std::string>& args);

struct GameOptions {
  std::string fbUser;    // --fb-user NAME: sign in as this test user, and keep it
  bool signOut = false;  // --sign-out: forget the profile's player, so the sheet asks again
  bool verbose = false;  // --verbose: trace the talk with the services on the console
};

// Reads the game's own options out of what the engine left (EngineOptions::rest). --server and
// --ca-file are the settings' (they need a value here). Anything else is an error that names it.
GameOptions parseGameOptions(const std::vector<std::string>& rest, std::string& error);

// The console's first line: "Quillora VERSION, server ROOT, profile NAME".
std::string startLine(const std::string& version, const Settings& settings,
                      const std::string& profile);

// Why `address` cannot be the root of one of our HTTPS services, or "".
std::string checkAddress(const std::string& address);
// Why `file` cannot be a certificate to trust, or "".
std::string checkCaFile(const std::string& file);
// The settings' addresses and the extra certificate, each error naming where it came from.
std::string checkSettings(const Settings& settings);
