// The game server's replies, decoded into records. Every reply is read through the bounded JSON
// reader. A reply that is not a JSON object, says `error` anything but false, or lacks the part a
// caller reads, is refused and dropped by the caller. A record without the fields its screen
// needs, or with a field of the wrong type, is refused: a single record refuses the reply; in a
// list only that entry is left out, unless no entry at all can be read, which refuses the reply
// (a screen then keeps what it showed instead of showing an empty list). Every refusal says which
// rule refused what, by a JSON pointer into the reply, for the log and for the tests. Ids stay
// the text the server sent (a JSON integer becomes its decimal text; an id is never empty, never
// an array or object, never a control character); fields compared with numbers accept a number
// or a numeric text; amounts of the inventory are counts from 0 to kMaxCount, so that no sum the
// game makes of them can overflow. A list holds at most kMostListed entries: more than any
// screen can show, few enough that no reply can make a screen build without end.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

namespace api {

// The rules a reply or a record can break.
enum class Rule {
  NoReply,           // the request failed: nothing came to decode
  NotAnObject,       // not one JSON object within the reader's depth and size
  ErrorNotFalse,     // `error` is anything but false
  Missing,           // a field the screen needs is absent or null
  WrongType,         // a field of another JSON type than its screen reads
  Empty,             // a text the screen needs is ""
  TooLong,           // longer than the game takes
  ControlCharacter,  // an id with a control character, which would break a header or a log line
  NotANumber,        // not a whole number, as a JSON number or a text
  OutOfRange,        // a number beyond what the game holds (a count: 0 to kMaxCount)
  NoneRead,          // a list of entries of which not one reads
  TooMany,           // entries beyond kMostListed, left out
};
const char* toString(Rule rule);  // "missing", "out of range", ...

// Why a reply, or an entry of a list, was not taken: the rule, and where in the reply it was
// broken, as a JSON pointer ("/items/2/player2/id"; "" for the reply as a whole).
struct Refusal {
  Rule rule = Rule::NoReply;
  std::string at;
  std::string text() const;  // "/items/2/player2/id: missing"
  friend bool operator==(const Refusal&, const Refusal&) = default;
};

// A decoder's answer: the record, or the refusal that says why there is none. Reads as an
// optional does. A list that was taken also keeps the refusals of the entries it left out.
template <class T>
class Decoded {
 public:
  Decoded(T value) : value_(std::move(value)) {}
  Decoded(Refusal refusal) : refusal_(std::move(refusal)) {}
  // A request that failed has no reply to decode (`reply.isError ? std::nullopt : decode(...)`).
  Decoded(std::nullopt_t) {}

  bool has_value() const { return value_.has_value(); }
  explicit operator bool() const { return has_value(); }
  const T& operator*() const& { return *value_; }
  T& operator*() & { return *value_; }
  T&& operator*() && { return std::move(*value_); }
  const T* operator->() const { return &*value_; }
  T* operator->() { return &*value_; }
  T value_or(T fallback) const& { return value_ ? *value_ : std::move(fallback); }
  const std::optional<T>& optional() const { return value_; }
  // Compares as the optional does: equal to a value only when it holds that value.
  template <class U>
  requires(!std::is_same_v<U, Decoded>) friend bool operator==(const Decoded& decoded,
                                                               const U& value) {
    return decoded.value_ == value;
  }

  // Why there is no record (while there is one: Rule::NoReply at "", which means nothing).
  const Refusal& refusal() const { return refusal_; }
  const std::vector<Refusal>& leftOut() const { return leftOut_; }
  void leaveOut(Refusal refusal) { leftOut_.push_back(std::move(refusal)); }

 private:
  std::optional<T> value_;
  Refusal refusal_;
  std::vector<Refusal> leftOut_;
};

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
  std::string name;   // "coins", "paint" or "bombs" (a count, see countOf), or another
  std::string value;  // the amount as text; "1" for owned paint
};

// The amount the server now holds of one item: a count, see countOf.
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
// that has one is left out; a drawing to guess that has one still comes, to be passed.
inline constexpr std::size_t kMaxCelebrityLength = 64;

// The most of anything the game holds: coins, bombs, paint. Far beyond what play can earn, and
// low enough that a count with a price or a pack added, or a price taken away, is still an int.
inline constexpr int kMaxCount = 1'000'000'000;

// The most entries a list reply gives: more than any player scrolls through, and few enough that
// what a screen keeps of them stays small (a list draws only the rows in view; the server sends
// 200 games at most).
inline constexpr std::size_t kMostListed = 1000;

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
// An amount as the server writes it, a decimal text, read as a count from 0 to kMaxCount.
Decoded<int> countOf(const std::string& text);

// `items` as one object: the player lookup, used only when `error` is false and the record has
// every id the sign-in keeps (`id`, `fbid`, `installid`, `blobid`).
Decoded<PlayerRecord> decodePlayer(const std::string& body);
// `items` as lists; entries that are not records of their kind are left out. Opponents are the
// exception to a list of which nothing reads: that is nobody to play with, an empty list.
Decoded<std::vector<Opponent>> decodeOpponents(const std::string& body);
Decoded<std::vector<GameSession>> decodeSessions(const std::string& body);
Decoded<std::vector<Question>> decodeQuestions(const std::string& body);
Decoded<std::vector<ContentItem>> decodeGallery(const std::string& body);
// An entry of coins, bombs or paint whose value is no count is left out.
Decoded<std::vector<InventoryEntry>> decodeInventory(const std::string& body);
// The groups of categories, in order, each group's records in order, as one list.
Decoded<std::vector<Category>> decodeCategories(const std::string& body);
// Used only when `error` is false, and when the value is a count.
Decoded<InventoryUpdate> decodeInventoryUpdate(const std::string& body);
Decoded<std::vector<Purchase>> decodePurchases(const std::string& body);
Decoded<GuessContent> decodeGuessContent(const std::string& body);
// The new coin total after a guess, when the reply carries one that is a count.
Decoded<int> decodeCoins(const std::string& body);
// The `link` of an upload reply.
Decoded<std::string> decodeUploadLink(const std::string& body);
// A reply that carries nothing to read, such as the agreement to the terms: whether it says the
// request was done (a JSON object whose `error`, if it has one, is false).
bool decodeDone(const std::string& body);
// The id of the game session a creation made: `items` as the new session's record.
std::optional<std::string> decodeNewSession(const std::string& body);

}  // namespace api
