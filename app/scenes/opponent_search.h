// The search for an opponent that the two opponent screens share: "Stranger" on the opponent
// screen asks for anyone, a friend's row on the invitation screen for that friend. The reply
// names the opponent; the game session is asked for with them at once, and the notice screen
// tells the player without waiting for the server to store it.
#pragma once

#include <functional>

#include "platform/net.h"
#include "platform/scene.h"

class OpponentSearch {
 public:
  // When the sessions list is marked stale: as soon as the notice is asked for (the opponent
  // screen) or only once the session's creation is answered (the invitation screen).
  enum class MarkStale { AtOnce, OnReply };

  OpponentSearch(platform::Scene& screen, MarkStale when) : screen_(screen), when_(when) {}

  // Sends a search through `send`. Of several searches only the latest acts, and only while the
  // player is still on the screen.
  void start(const std::function<platform::RequestId(platform::Listener)>& send);
  // The player has left the screen: a search on its way changes nothing.
  void drop() { ++latest_; }

 private:
  void answered(const platform::Response& reply);

  platform::Scene& screen_;
  MarkStale when_;
  int latest_ = 0;
};
