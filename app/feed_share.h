// A drawing posted to the player's Facebook feed: through the feed dialog while `feedfb` is 1,
// otherwise straight to "me/feed". The outcome is never read; the screen stays as it was.
#pragma once

#include <string>

namespace feedshare {

inline constexpr const char* kDescription =
    "Quillora is the drawing game where you become a celebrity!";
inline constexpr const char* kDrewLine = "I made someone famous!";
inline constexpr const char* kOfMeLine = "Someone made me famous!";

// `drawingAddress` is the drawing's full address; the post shows its social-size copy.
void share(const std::string& nameLine, const std::string& caption,
           const std::string& drawingAddress);

}  // namespace feedshare
