// The numbers and links that the game and its server must both write the same way. The names of
// paths and form fields stay where they are used; these are the values that would otherwise be
// written twice and could drift apart.
#pragma once

namespace quillora::wire {

// Where the game API lives under the server's root address.
inline constexpr const char* kApiPath = "api/v1/";
// Where the server hosts its stand-ins for the Graph and the push service, under the same root:
// the game's addresses for them unless its settings name others.
inline constexpr const char* kGraphStandInPath = "graph/";
inline constexpr const char* kPushStandInPath = "push/";

// Inventory item numbers. A topic's inventory value is the id of the topic bought.
enum Item { kCoins = 2, kTopic = 3, kBombs = 5, kPaint = 7 };

// The coin shop's prices, in coins: a pack of 10 bombs, a pack of 25, a topic, the extra paint
// colours. The server takes a drop in a player's coins as a payment only when it is one of them.
inline constexpr int kBomb10Cost = 100, kBomb25Cost = 200, kTopicCost = 500, kPaintCost = 250;

// What a right guess earns, once per guessing turn.
inline constexpr int kRightGuessCoins = 20;

// The `status` of an uploaded picture: what it is.
enum ContentStatus { kDrawingContent = 0, kCameraPicture = 2, kProfilePicture = 3 };

// The picture of a player who has none of their own, relative to the API path.
inline constexpr const char* kPlaceholderLink = "uploads/test/nophoto.jpg";

}  // namespace quillora::wire
