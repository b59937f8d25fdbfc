// Texts from the server are cut to a sane length before they are laid out: a hostile name of
// 200,000 characters must cost the layout no more than a real one.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace play {

inline constexpr std::size_t kNameChars = 32;      // a player's or a friend's name
inline constexpr std::size_t kTopicChars = 48;     // a topic or a celebrity
inline constexpr std::size_t kMessageChars = 400;  // a notice or a caption
inline constexpr std::size_t kLayoutChars = 4000;  // anything laid out at all

// `text` when it has at most `maxChars` characters (UTF-8 code points), else its first
// `maxChars` - 1 followed by an ellipsis. A cut never splits a character; bytes that are not
// UTF-8 count one each.
std::string clipped(std::string_view text, std::size_t maxChars);

}  // namespace play
