// The letters a guess board's filler tiles are drawn from: letters of the script the name is
// written in, so that a filler looks like a letter the name could have.
#pragma once

#include <string>
#include <vector>

namespace play {

// The letters of the script that most of `characters` are written in (the first met of those
// that tie), upper case where the script has cases. A to Z for Latin, and for a name written in
// no script (digits, emoji) or in one the game has no letters for.
const std::vector<std::string>& fillerLetters(const std::vector<std::string>& characters);

}  // namespace play
