// What a share to Facebook says: the feed post of a drawing (name line, caption, the picture's
// social-network version) and the invitation of an app request, with the parameters of the
// dialogs and of a direct post built from them.
#pragma once

#include <cstddef>
#include <string>

#include "platform/facebook.h"

namespace play {

inline constexpr const char* kShareDescription =
    "Quillora is the drawing game where you become a celebrity!";
inline constexpr const char* kIMadeSomeoneFamous = "I made someone famous!";
inline constexpr const char* kSomeoneMadeMeFamous = "Someone made me famous!";
inline constexpr const char* kPostActionLabel = "Get it now";
inline constexpr const char* kInvitationMessage = "Get this drawing game and Quillora!";

// Whose drawing is shared: one the player made, or one that someone made of the player.
enum class Drawing { Mine, OfMe };

struct FeedPost {
  std::string name;     // the name line
  std::string caption;  // who the drawing turned someone into
  std::string picture;  // the drawing's social-network version
};

// The longest caption the feed sheet shows whole, with the picture, the name line, the
// description and its buttons on the screen. It holds the caption of every name the game takes
// (up to 64 bytes, so 79 characters with "This is me as " and "!").
inline constexpr std::size_t kCaptionChars = 80;

// The post of a drawing of `celebrity` whose full address is `drawingAddress`. The caption holds
// the whole name; only one longer than the feed sheet can show (a name from a gallery reply, which
// nothing bounds) is cut, keeping its closing mark.
FeedPost feedPost(Drawing drawing, const std::string& celebrity, const std::string& drawingAddress);

// The feed dialog's parameters; `website` is the game's site, the post's link and where the
// dialog returns to.
platform::FacebookParams feedDialog(const FeedPost& post, const std::string& appId,
                                    const std::string& website);
// The parameters of a direct post to "me/feed": the same post with one action, "Get it now",
// that leads to the site.
platform::FacebookParams feedRequest(const FeedPost& post, const std::string& website);
// The app-request dialog's parameters.
platform::FacebookParams appRequestDialog(const std::string& appId);

}  // namespace play
