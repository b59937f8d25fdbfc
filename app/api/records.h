// The game server's replies, decoded into records. Every reply is read through the bounded JSON
// reader. A reply that is not a JSON object, says `error` anything but false, or lacks the part a
// caller reads, decodes to none and is dropped by the caller. A record without the fields its
// screen needs, or with a field of the wrong type, is refused: a single record refuses the reply;
// in a list only that entry is left out, unless no entry at all can be read, which refuses the
// reply (a screen then keeps what it showed instead of showing an empty list). Ids stay the text
// the server sent (a JSON integer becomes its decimal text; an id is never empty, never an array or
// object, never a control character); fields compared with numbers accept a number or a numeric
// text.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace api {

struct PlayerRecord {
  std::string id;
  std::string fbid;
  std::optional<long long> termsagreed;
  std::string image;  // "" when the player has no picture
  std::string installid;
  std::string blobid;
  std::string devicetoken;
  std::optional<long long> platform;
};

struct Opponent {
  std::string id;
  std::string name;
  std::string image;
  std::optional<long long> opentorandom;
};

struct SessionPlayer {
  std::string id;
  std::string name;
  std::string image;
};

struct Category {
  std::string id;
  std::string name;
};

struct GameSession {
  std::string id;
  std::string status;  // "0" to "4"
  std::string player1_id;
  std::string player2_id;
  SessionPlayer player1;
  SessionPlayer player2;
  Category category;
};

struct Question {
  std::string id;
  std::string value;
};

struct ContentItem {
  std::string id;
  std::string link;
  std::string byplayer_id;
  std::optional<long long> guessed;
  Question question;
};

struct InventoryEntry {
  std::string name;   // "coins", "paint" or "bombs"
  std::string value;  // the amount as text; "1" for owned paint
};

struct InventoryUpdate {
  std::string item_id;
  std::string value;
};

struct Purchase {
  std::optional<long long> item_id;
};

// The drawing to guess: the first content item and the first answer.
struct GuessContent {
  std::string id;
  std::string link;
  std::string answer;
};

// The longest id taken: far beyond any real one (a Facebook id has some 20 digits, an install id
// 36 characters), and short enough that a picture's file name made from it, every character
// escaped, still fits the 255 bytes a file name may have.
inline constexpr std::size_t kMaxIdLength = 80;

// The longest celebrity name taken, in bytes: far beyond any real one, and about what the guess
// board can lay out as slots. A longer name could be neither drawn for nor spelt, so a question
// that has one is left out and a drawing to guess that has one is refused.
inline constexpr std::size_t kMaxCelebrityLength = 64;

// The reply as a JSON object (within the reader's depth and size limits), or none.
std::optional<nlohmann::json> decodeObject(const std::string& body);

// Field readers behind the decoders, for callers that read a field of their own.
// A JSON string as it is, an integer as its decimal text; "" for anything else.
std::string textField(const nlohmann::json& record, const char* key);
// An id as above, or none when it is missing, empty, too long or holds a control character.
std::optional<std::string> idField(const nlohmann::json& record, const char* key);
// A JSON integer, a whole float or a decimal text within range; none otherwise.
std::optional<long long> numberField(const nlohmann::json& record, const char* key);
// True when the field equals 1 as a number or as a text.
bool isOne(const nlohmann::json& record, const char* key);

// `items` as one object: the player lookup, used only when `error` is false and the record has
// every id the sign-in keeps (`id`, `fbid`, `installid`, `blobid`).
std::optional<PlayerRecord> decodePlayer(const std::string& body);
// `items` as lists; entries that are not records of their kind are left out. Opponents are the
// exception to a list of which nothing reads: that is nobody to play with, an empty list.
std::optional<std::vector<Opponent>> decodeOpponents(const std::string& body);
std::optional<std::vector<GameSession>> decodeSessions(const std::string& body);
std::optional<std::vector<Question>> decodeQuestions(const std::string& body);
std::optional<std::vector<ContentItem>> decodeGallery(const std::string& body);
std::optional<std::vector<InventoryEntry>> decodeInventory(const std::string& body);
// The groups of categories, in order, each group's records in order, as one list.
std::optional<std::vector<Category>> decodeCategories(const std::string& body);
// Used only when `error` is false.
std::optional<InventoryUpdate> decodeInventoryUpdate(const std::string& body);
std::optional<std::vector<Purchase>> decodePurchases(const std::string& body);
std::optional<GuessContent> decodeGuessContent(const std::string& body);
// The new coin total after a guess, when the reply carries one.
std::optional<long long> decodeCoins(const std::string& body);
// The `link` of an upload reply.
std::optional<std::string> decodeUploadLink(const std::string& body);
// A reply that carries nothing to read, such as the agreement to the terms: whether it says the
// request was done (a JSON object whose `error`, if it has one, is false).
bool decodeDone(const std::string& body);
// The id of the game session a creation made: `items` as the new session's record.
std::optional<std::string> decodeNewSession(const std::string& body);

}  // namespace api
