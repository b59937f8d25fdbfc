// The script lines of a match's turns that several end-to-end tests share: a first sign-in, a new
// game to the opponent screen, a drawing turn, a guess spelled on the tiles.
#pragma once

#include <cstddef>
#include <string>

#include "play/guess_board.h"

namespace quillora::test::turns {

inline std::string quote(const std::string& text) {
  std::string out = "\"";
  for (char c : text) out += c == '"' || c == '\\' ? std::string("\\") + c : std::string(1, c);
  return out + "\"";
}

// A first launch: the terms, then the empty menu.
inline const char* const kFirstSignIn = R"(waitfor "I Agree" 30
tap "I Agree"
waitfor "No game sessions in play" 30
)";

// "New Game" on the menu through the topic and the player's own picture to the opponent screen.
inline const char* const kNewGame = R"(tap "New Game"
waitfor "Movie stars" 10
tap "Movie stars"
waitfor "Use this one" 10
tap "Use this one"
waitfor "Choose a player" 10
)";

// The screenshot tour's pictures, when QUILLORA_TOUR_DIR names a folder (scripts/screens does
// this): the lines that wait for `ready`, then for the screen to come to rest, and take one.
struct Tour {
  std::string dir;
  std::string shot(const std::string& file, const std::string& ready = "") const {
    return dir.empty() ? "" : ready + "settle\nscreenshot " + dir + "/" + file + "\n";
  }
};

// A drawing turn from the menu row `row`: the first celebrity offered; once the opponent's
// picture is on the canvas, a smile in the second colour, bushy eyebrows in the third with the
// largest brush (the panel closes once it is chosen), a line taken back; the panel opened again;
// "Send", the notice, and the menu saying whose turn it is now.
inline std::string drawingTurn(const std::string& row, const std::string& waiting,
                               const Tour& tour = {}) {
  return "tap " + quote(row) + "\nwaitfor @\"celebrity\" 10\n" + tour.shot("game.png") +
         R"(tap @"celebrity"
waitfor "Undo" 10
waitfor @"opponentpicture" 10
tap @"swatch2"
drag 100 300 160 318 12
drag 160 318 220 300 12
tap @"swatch3"
tap @"brushpick"
tap @"brush_xl"
drag 105 232 150 220 10
drag 170 220 215 232 10
drag 60 390 250 390 8
tap "Undo"
)" + tour.shot("draw.png") +
         "tap @\"brushpick\"\n" + tour.shot("draw_brushes.png") + R"(tap "Send"
waitfor "Drawing sent, now wait for them to guess!" 10
)" + tour.shot("alert_sent.png") +
         "tap \"OK\"\nwaitfor " + quote(waiting) + " 10\n";
}

// Spells `celebrity` on the board, the letter at `bombAt` (if any) placed by the bomb, with
// `after` run once the letter at `pause` is in. The tiles lie in front of the letters placed in
// the slots, so a letter's first match is a tile.
inline std::string spell(const std::string& celebrity, int bombAt = -1, std::size_t pause = 0,
                         const std::string& after = "") {
  const play::Characters target = play::targetOf(celebrity);
  std::string lines;
  for (std::size_t i = 0; i < target.size(); ++i) {
    if (static_cast<int>(i) == bombAt)
      lines += "tap @\"bomb\"\ncount @\"placed\" " + std::to_string(i + 1) + " 10\n";
    else
      lines += "tap " + quote(target[i]) + "\n";
    if (i == pause) lines += after;
  }
  return lines;
}

}  // namespace quillora::test::turns
