// The session state: everything more than one screen needs, in one record that lives for the run.
// Screens hand values on through it instead of calling each other. A key that holds no value until
// some screen sets it is an optional.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "api/picture_queue.h"
#include "api/records.h"
#include "platform/audio.h"
#include "platform/color.h"
#include "platform/net.h"
#include "play/palette.h"

// Options of the next game-server request. `headers` is normally `authheads` itself, so headers
// added at sign-in reach requests whose options were built before.
struct RequestOptions {
  std::shared_ptr<platform::Headers> headers;
  std::optional<std::string> body;
};

struct Fonts {
  std::string regular;
  std::string bold;
};

struct Friend {
  std::string id;
  std::string firstname;
  std::string name;
  std::string photourl;
  nlohmann::json installed;
};

struct CachedQuestions {
  std::string categoryId;
  std::vector<api::Question> questions;
};

struct Globals {
  // identity
  std::string player_id;
  std::string fbid;
  std::string installid;
  std::optional<std::string> username;
  std::optional<std::string> access_token;
  std::optional<std::string> blobid;
  std::optional<long long> termsagreed;
  std::string playerimage;
  std::string deviceToken;
  int platform = 1;  // 0 on iOS, 1 elsewhere

  // configuration
  std::string FB_App_ID;
  std::string website;  // the game's public site: the link of every shared post
  std::string baseurl;
  std::shared_ptr<platform::Headers> authheads = std::make_shared<platform::Headers>();
  RequestOptions params{authheads, std::nullopt};
  std::string adprovider;
  std::string adappID;

  // inventory
  std::optional<int> coincount;
  std::optional<int> updatecoins;
  int bombcount = 0;
  int extrapaint = 0;
  // A reply that would have said what the server holds was lost: see api/inventory.h.
  bool inventoryInDoubt = false;
  std::vector<platform::Color> paintcolors;
  std::vector<Brush> brushes;

  // screens
  int showingshop = 0;
  std::optional<int> showingquestions;
  std::optional<int> drawing;
  int contentchanged = 0;
  int contentset = 0;
  std::optional<std::vector<api::GameSession>> menucontent;
  std::optional<long long> timebegan;
  // Set by the menu while it shows: it fetches a list that changed at once, rather than at its
  // next showing or refresh (see markSessionsChanged).
  std::function<void()> sessionsChangedListener;

  // the game being played
  std::optional<std::string> insession;
  std::optional<int> iam;
  std::optional<std::string> playingwith;
  std::optional<std::string> chosentopic;
  std::optional<std::string> opponentpic;
  std::optional<std::string> opponentid;
  std::optional<std::string> randomsid;
  std::optional<std::string> randomsname;
  std::optional<std::vector<Friend>> friendslist;
  // The lists' pictures on their way, a few at a time (api/pictures.h).
  api::PictureQueue pictureQueue;
  std::vector<std::string> gotceleblist;
  std::vector<CachedQuestions> localceleblist;
  std::optional<int> hidebigpic;
  std::optional<int> hideprofpic;

  // the next notice
  std::optional<std::string> flashtype;
  std::optional<std::string> flashtext;
  std::optional<std::string> nextaction;
  std::optional<std::string> justdrew;
  std::optional<std::string> picalertlink;
  int feedfb = 1;

  // look and sound
  Fonts font{"system", "bold system"};
  std::map<std::string, platform::SoundHandle> soundTable;

  // Debug printer: one line per entry, nested records between "{" and "}" lines, three spaces
  // further in. A value that is not a record prints nothing.
  static void printTable(const nlohmann::json& record, const std::string& indent = "### ");
};

extern Globals globals;

// Back to the record as it is before start-up (tests start from here).
void resetGlobals();

// The game server's sessions list has changed (a notification came, a session was made): sets
// `contentchanged`, so the menu fetches the list at its next showing, and tells the menu if it
// shows now.
void markSessionsChanged();

// The lines printTable writes, for callers that log elsewhere.
std::string formatTable(const nlohmann::json& record, const std::string& indent = "### ");

// The sounds: key -> file name beside the modules.
std::map<std::string, std::string> standardSounds();
