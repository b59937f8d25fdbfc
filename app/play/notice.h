// The notice that a screen leaves for the notice screen (what it says, where "OK" leads), and the
// notice screen's own rules: which notice offers "Share" and which screen "OK" opens.
#pragma once

#include <optional>
#include <string>

namespace play {

inline constexpr const char* kDrawingSentText = "Drawing sent, now wait for them to guess!";
inline constexpr const char* kNoPlayerFoundText = "No player found, please try again later.";
inline constexpr const char* kSessionStartedText = "A game session has now been started with ";
inline constexpr const char* kSessionNotStartedText =
    "The game session could not be started, please try again later.";

struct Notice {
  std::string flashtype;   // "informing", "playerfound" or "noplayerfound"
  std::string flashtext;   // the message shown
  std::string nextaction;  // where "OK" leads: a scene's name without "scene_"
};

// After a drawing was sent.
Notice drawingSent();
// After the game server made a game session with the opponent of this name (cut to a name's
// length, so the message fits the screen).
Notice sessionStarted(const std::string& opponentName);
// After a game session was asked for and the server did not say it made one.
Notice sessionNotStarted();
// After a search that found nobody.
Notice noPlayerFound();

// "Share" stands beside "OK" only under the notice that a drawing was sent, told by its text.
bool offersShare(const std::string& flashtext);

// The scene "OK" opens. "noplayerfound" always leads to the menu; "playerfound" and "informing"
// to "scene_" + `nextaction`. A notice of another kind, or one that names no screen, leads to the
// menu too, so the player is never left on the notice.
std::string okScene(const std::optional<std::string>& flashtype,
                    const std::optional<std::string>& nextaction);

}  // namespace play
