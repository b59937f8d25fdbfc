// The search for an opponent that the two opponent screens share: "Stranger" on the opponent
// screen asks for anyone, a friend's row on the invitation screen for that friend. The reply
// names the opponent and the game session is asked for with them; the notice screen says that it
// has started only once the server has made it, and that it could not be started otherwise.
#pragma once

#include <functional>
#include <string>

#include "api/records.h"
#include "platform/net.h"
#include "platform/scene.h"

class OpponentSearch {
 public:
  explicit OpponentSearch(platform::Scene& screen) : screen_(screen) {}

  // Sends a search through `send`. Of several searches only the latest acts, and only while the
  // player is still on the screen. While a session is being made no other search starts, so one
  // search makes one game.
  void start(const std::function<platform::RequestId(platform::Listener)>& send);
  // The player has left the screen: a search or a creation on its way moves nobody now.
  void drop() {
    ++latest_;
    creating_ = false;
  }

 private:
  void answered(const platform::Response& reply);
  // Asks for the session; one that got no answer at all is asked for `repeats` times more.
  void create(const api::Opponent& opponent, int repeats);
  void created(const platform::Response& reply, const std::string& opponentName);

  platform::Scene& screen_;
  int latest_ = 0;
  bool creating_ = false;
};
