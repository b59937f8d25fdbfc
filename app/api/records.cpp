#include "api/records.h"

#include <charconv>
#include <cmath>
#include <limits>

#include "platform/json_reader.h"

namespace api {

using nlohmann::json;

const char* toString(Rule rule) {
  switch (rule) {
    case Rule::NoReply:
      return "no reply";
    case Rule::NotAnObject:
      return "not a JSON object";
    case Rule::ErrorNotFalse:
      return "error is not false";
    case Rule::Missing:
      return "missing";
    case Rule::WrongType:
      return "of the wrong type";
    case Rule::Empty:
      return "empty";
    case Rule::TooLong:
      return "too long";
    case Rule::ControlCharacter:
      return "holds a control character";
    case Rule::NotANumber:
      return "not a whole number";
    case Rule::OutOfRange:
      return "out of range";
    case Rule::NoneRead:
      return "no entry reads";
    case Rule::TooMany:
      return "more entries than the game lists";
  }
  return "";
}

std::string Refusal::text() const {
  return (at.empty() ? std::string("the reply") : at) + ": " + toString(rule);
}

namespace {

// A null is treated as if the key had been left out.
bool isAbsent(const json& record, const char* key) {
  auto it = record.find(key);
  return it == record.end() || it->is_null();
}

// A whole number in a JSON number or a decimal text; why not, otherwise.
std::optional<Rule> wholeNumber(const json& field, long long& out) {
  if (field.is_number_unsigned()) {
    auto v = field.get<unsigned long long>();
    if (v > static_cast<unsigned long long>(std::numeric_limits<long long>::max()))
      return Rule::OutOfRange;
    out = static_cast<long long>(v);
    return std::nullopt;
  }
  if (field.is_number_integer()) {
    out = field.get<long long>();
    return std::nullopt;
  }
  if (field.is_number_float()) {
    // Only a whole number in range: converting anything else is undefined.
    const double v = field.get<double>();
    if (!std::isfinite(v) || std::fabs(v) >= 9.2e18) return Rule::OutOfRange;
    if (v != std::trunc(v)) return Rule::NotANumber;
    out = static_cast<long long>(v);
    return std::nullopt;
  }
  if (!field.is_string()) return Rule::WrongType;
  const auto& s = field.get_ref<const std::string&>();
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
  if (ec == std::errc::result_out_of_range && end == s.data() + s.size()) return Rule::OutOfRange;
  if (ec != std::errc() || end != s.data() + s.size() || s.empty()) return Rule::NotANumber;
  return std::nullopt;
}

// Why an id field is none (see idField); none when it is one.
std::optional<Rule> idRule(const json& record, const char* key) {
  if (isAbsent(record, key)) return Rule::Missing;
  const json& field = *record.find(key);
  if (!field.is_string() && !field.is_number_integer()) return Rule::WrongType;
  const std::string id = textField(record, key);
  if (id.empty()) return Rule::Empty;
  if (id.size() > kMaxIdLength) return Rule::TooLong;
  for (unsigned char c : id)
    if (c < 0x20 || c == 0x7F) return Rule::ControlCharacter;
  return std::nullopt;
}

// Reads one record's fields, remembering the first rule broken: a field the screen needs was
// missing or any field was of the wrong type. Such a record is refused as a whole. `at` is the
// record's place in the reply, as a JSON pointer.
class Fields {
 public:
  Fields(const json& record, std::string at) : record_(record), at_(std::move(at)) {}

  std::string id(const char* key) {
    if (auto rule = idRule(record_, key)) {
      refuse(key, *rule);
      return "";
    }
    return textField(record_, key);
  }

  // A text the screen cannot do without.
  std::string name(const char* key) {
    if (isAbsent(record_, key)) {
      refuse(key, Rule::Missing);
      return "";
    }
    std::string value = text(key);
    if (value.empty()) refuse(key, Rule::Empty);
    return value;
  }

  // A celebrity's name: a text the screen cannot do without, of a length a board can hold.
  std::string celebrity(const char* key) {
    std::string value = name(key);
    if (value.size() > kMaxCelebrityLength) refuse(key, Rule::TooLong);
    return value;
  }

  // A text that may be left out or null; "" then.
  std::string text(const char* key) {
    if (isAbsent(record_, key)) return "";
    const json& field = *record_.find(key);
    if (!field.is_string() && !field.is_number_integer()) refuse(key, Rule::WrongType);
    return textField(record_, key);
  }

  // An amount: a count from 0 to kMaxCount, as a JSON number or a decimal text.
  int count(const char* key) {
    auto value = requiredNumber(key);
    if (value < 0 || value > kMaxCount) {
      refuse(key, Rule::OutOfRange);
      return 0;
    }
    return static_cast<int>(value);
  }

  std::optional<long long> number(const char* key) {
    if (isAbsent(record_, key)) return std::nullopt;
    long long value = 0;
    if (auto rule = wholeNumber(*record_.find(key), value)) {
      refuse(key, *rule);
      return std::nullopt;
    }
    return value;
  }

  long long requiredNumber(const char* key) {
    if (isAbsent(record_, key)) refuse(key, Rule::Missing);
    return number(key).value_or(0);
  }

  // A nested record, read with its own Fields and taken in by include().
  Fields object(const char* key) {
    auto it = record_.find(key);
    if (it == record_.end() || it->is_null()) {
      refuse(key, Rule::Missing);
    } else if (!it->is_object()) {
      refuse(key, Rule::WrongType);
    } else {
      return Fields(*it, at_ + "/" + key);
    }
    return Fields(empty(), at_ + "/" + key);
  }

  Fields optionalObject(const char* key) {
    if (isAbsent(record_, key)) return Fields(empty(), at_ + "/" + key);
    return object(key);
  }

  // Takes in a nested record's verdict.
  void include(const Fields& nested) {
    if (!refusal_) refusal_ = nested.refusal_;
  }
  void refuse(const char* key, Rule rule) {
    if (!refusal_) refusal_ = Refusal{rule, at_ + "/" + key};
  }
  const std::optional<Refusal>& refusal() const { return refusal_; }

 private:
  static const json& empty() {
    // Static, because callers keep a reference to it after the call returns.
    static const json kEmpty = json::object();
    return kEmpty;
  }

  const json& record_;
  std::string at_;
  std::optional<Refusal> refusal_;
};

template <class Record>
Decoded<Record> accepted(const Fields& fields, Record record) {
  if (fields.refusal()) return *fields.refusal();
  return record;
}

// The reply as an object, or why not; with `needsErrorFalse`, only one whose `error` is false.
// Elsewhere `error` may be left out, but a reply that says anything but false is not used.
Decoded<json> replyOf(const std::string& body, bool needsErrorFalse) {
  auto reply = decodeObject(body);
  if (!reply) return Refusal{Rule::NotAnObject, ""};
  auto error = reply->find("error");
  if (error == reply->end() && !needsErrorFalse) return std::move(*reply);
  if (error == reply->end() || error->is_null()) return Refusal{Rule::Missing, "/error"};
  if (!error->is_boolean() || error->get<bool>()) return Refusal{Rule::ErrorNotFalse, "/error"};
  return std::move(*reply);
}

// `items` of a reply, of the JSON type `isType` says, or why not.
template <class IsType>
std::optional<Refusal> itemsRule(const json& reply, IsType isType) {
  auto it = reply.find("items");
  if (it == reply.end() || it->is_null()) return Refusal{Rule::Missing, "/items"};
  if (!isType(*it)) return Refusal{Rule::WrongType, "/items"};
  return std::nullopt;
}

// What a list whose every entry is refused stands for.
enum class NoneRead {
  Refused,  // a broken reply: a screen keeps what it showed rather than show an empty list
  Empty,    // nobody the game could use, which the screen says as it says "nobody"
};

// Entries are decoded as `decode(entry, at)` and left out with their refusal when they do not
// read; entries beyond kMostListed are not read at all.
template <class Record, class Decode>
Decoded<std::vector<Record>> listOf(Decoded<json> reply, Decode decode,
                                    NoneRead noneRead = NoneRead::Refused) {
  if (!reply) return reply.refusal();
  if (auto rule = itemsRule(*reply, [](const json& j) { return j.is_array(); })) return *rule;
  const json& items = (*reply)["items"];
  std::vector<Record> out;
  std::vector<Refusal> leftOut;
  for (std::size_t i = 0; i < items.size(); ++i) {
    const std::string at = "/items/" + std::to_string(i);
    if (i == kMostListed) {
      leftOut.push_back({Rule::TooMany, at});
      break;
    }
    if (!items[i].is_object()) {
      leftOut.push_back({Rule::WrongType, at});
      continue;
    }
    auto record = decode(items[i], at);
    if (record)
      out.push_back(std::move(*record));
    else
      leftOut.push_back(record.refusal());
  }
  Decoded<std::vector<Record>> list =
      out.empty() && !items.empty() && noneRead == NoneRead::Refused
          ? Decoded<std::vector<Record>>(Refusal{Rule::NoneRead, "/items"})
          : Decoded<std::vector<Record>>(std::move(out));
  for (auto& refusal : leftOut) list.leaveOut(std::move(refusal));
  return list;
}

// One of the records below, when the reply's `items` is a single one.
template <class Decode>
auto single(Decoded<json> reply, Decode decode) -> decltype(decode(json(), std::string())) {
  if (!reply) return reply.refusal();
  if (auto rule = itemsRule(*reply, [](const json& j) { return j.is_object(); })) return *rule;
  return decode((*reply)["items"], "/items");
}

Decoded<PlayerRecord> player(const json& p, const std::string& at) {
  Fields f(p, at);
  PlayerRecord r{f.id("id"),        f.id("fbid"),   f.number("termsagreed"), f.text("image"),
                 f.id("installid"), f.id("blobid"), f.text("devicetoken"),   f.number("platform")};
  return accepted(f, std::move(r));
}

Decoded<Opponent> opponent(const json& o, const std::string& at) {
  Fields f(o, at);
  // Anything but 1 gives the other seats, so an odd flag need not lose the opponent.
  Opponent r{f.id("id"), f.text("name"), f.text("image"), numberField(o, "opentorandom")};
  return accepted(f, std::move(r));
}

// A seat's player: the menu names the opponent and keeps their picture under their id.
SessionPlayer sessionPlayer(Fields& session, const char* key) {
  Fields f = session.object(key);
  SessionPlayer p{f.id("id"), f.text("name"), f.text("image")};
  session.include(f);
  return p;
}

Category sessionCategory(Fields& session) {
  Fields f = session.object("category");
  Category c{f.id("id"), f.text("name")};
  session.include(f);
  return c;
}

Decoded<GameSession> gameSession(const json& s, const std::string& at) {
  Fields f(s, at);
  GameSession r{f.id("id"),
                f.id("status"),
                f.id("player1_id"),
                f.id("player2_id"),
                sessionPlayer(f, "player1"),
                sessionPlayer(f, "player2"),
                sessionCategory(f)};
  return accepted(f, std::move(r));
}

Decoded<Question> question(const json& q, const std::string& at) {
  Fields f(q, at);
  Question r{f.id("id"), f.celebrity("value")};
  return accepted(f, std::move(r));
}

Decoded<Category> category(const json& c, const std::string& at) {
  Fields f(c, at);
  Category r{f.id("id"), f.name("name")};
  return accepted(f, std::move(r));
}

Question drawnQuestion(Fields& content) {
  Fields f = content.optionalObject("question");
  Question q{f.text("id"), f.text("value")};
  content.include(f);
  return q;
}

Decoded<ContentItem> contentItem(const json& c, const std::string& at) {
  Fields f(c, at);
  ContentItem r{f.id("id"), f.name("link"), f.text("byplayer_id"), f.number("guessed"),
                drawnQuestion(f)};
  return accepted(f, std::move(r));
}

Decoded<InventoryEntry> inventoryEntry(const json& e, const std::string& at) {
  Fields f(e, at);
  Fields item = f.object("item");
  InventoryEntry r{item.name("name"), ""};
  f.include(item);
  // The amounts the game counts with are counts; an entry of another name is only passed over.
  const bool counted = r.name == "coins" || r.name == "bombs" || r.name == "paint";
  r.value = counted ? std::to_string(f.count("value")) : f.name("value");
  return accepted(f, std::move(r));
}

Decoded<InventoryUpdate> inventoryUpdate(const json& u, const std::string& at) {
  Fields f(u, at);
  InventoryUpdate r{f.id("item_id"), std::to_string(f.count("value"))};
  return accepted(f, std::move(r));
}

Decoded<Purchase> purchase(const json& p, const std::string& at) {
  Fields f(p, at);
  Purchase r{f.requiredNumber("item_id")};
  return accepted(f, r);
}

}  // namespace

std::optional<json> decodeObject(const std::string& body) {
  return platform::readJsonObject(body);
}

// A whole number becomes its decimal text, so 42 and "42" read the same. The result does not tell
// a missing field from one of another type.
std::string textField(const json& record, const char* key) {
  if (!record.is_object()) return "";
  auto it = record.find(key);
  if (it == record.end()) return "";
  if (it->is_string()) return it->get<std::string>();
  if (it->is_number_integer()) return std::to_string(it->get<long long>());
  if (it->is_number_unsigned()) return std::to_string(it->get<unsigned long long>());
  return "";
}

std::optional<std::string> idField(const json& record, const char* key) {
  if (!record.is_object() || idRule(record, key)) return std::nullopt;
  return textField(record, key);
}

std::optional<long long> numberField(const json& record, const char* key) {
  if (!record.is_object()) return std::nullopt;
  auto it = record.find(key);
  long long value = 0;
  if (it == record.end() || wholeNumber(*it, value)) return std::nullopt;
  return value;
}

// A missing or unreadable field is not 1, and neither is the boolean true.
bool isOne(const json& record, const char* key) {
  return numberField(record, key) == 1;
}

Decoded<int> countOf(const std::string& text) {
  const json record = {{"value", text}};
  Fields f(record, "");
  const int count = f.count("value");
  if (f.refusal()) return Refusal{f.refusal()->rule, ""};
  return count;
}

Decoded<PlayerRecord> decodePlayer(const std::string& body) {
  return single(replyOf(body, true), player);
}

Decoded<std::vector<Opponent>> decodeOpponents(const std::string& body) {
  return listOf<Opponent>(replyOf(body, false), opponent, NoneRead::Empty);
}

Decoded<std::vector<GameSession>> decodeSessions(const std::string& body) {
  return listOf<GameSession>(replyOf(body, false), gameSession);
}

Decoded<std::vector<Question>> decodeQuestions(const std::string& body) {
  return listOf<Question>(replyOf(body, false), question);
}

Decoded<std::vector<ContentItem>> decodeGallery(const std::string& body) {
  return listOf<ContentItem>(replyOf(body, false), contentItem);
}

Decoded<std::vector<InventoryEntry>> decodeInventory(const std::string& body) {
  return listOf<InventoryEntry>(replyOf(body, false), inventoryEntry);
}

// The groups are read as one list: kMostListed counts every topic, and an entry's place is its
// group's and its own.
Decoded<std::vector<Category>> decodeCategories(const std::string& body) {
  auto reply = replyOf(body, false);
  if (!reply) return reply.refusal();
  if (auto rule = itemsRule(*reply, [](const json& j) { return j.is_array(); })) return *rule;
  const json& groups = (*reply)["items"];
  std::vector<Category> out;
  std::vector<Refusal> leftOut;
  std::size_t read = 0;
  for (std::size_t g = 0; g < groups.size() && read <= kMostListed; ++g) {
    const std::string group = "/items/" + std::to_string(g);
    if (!groups[g].is_array()) {
      leftOut.push_back({Rule::WrongType, group});
      continue;
    }
    for (std::size_t i = 0; i < groups[g].size(); ++i) {
      const std::string at = group + "/" + std::to_string(i);
      if (read++ == kMostListed) {
        leftOut.push_back({Rule::TooMany, at});
        break;
      }
      const json& entry = groups[g][i];
      auto record = entry.is_object() ? category(entry, at) : Refusal{Rule::WrongType, at};
      if (record)
        out.push_back(std::move(*record));
      else
        leftOut.push_back(record.refusal());
    }
  }
  // As for the other lists: entries of which none reads are a broken reply.
  Decoded<std::vector<Category>> list =
      out.empty() && !leftOut.empty()
          ? Decoded<std::vector<Category>>(Refusal{Rule::NoneRead, "/items"})
          : Decoded<std::vector<Category>>(std::move(out));
  for (auto& refusal : leftOut) list.leaveOut(std::move(refusal));
  return list;
}

Decoded<InventoryUpdate> decodeInventoryUpdate(const std::string& body) {
  return single(replyOf(body, true), inventoryUpdate);
}

Decoded<std::vector<Purchase>> decodePurchases(const std::string& body) {
  return listOf<Purchase>(replyOf(body, true), purchase);
}

Decoded<GuessContent> decodeGuessContent(const std::string& body) {
  auto reply = replyOf(body, true);
  if (!reply) return reply.refusal();
  // Only the first drawing and the first answer are read.
  for (const char* list : {"items", "answer"}) {
    auto it = reply->find(list);
    const std::string at = std::string("/") + list;
    if (it == reply->end() || it->is_null()) return Refusal{Rule::Missing, at};
    if (!it->is_array()) return Refusal{Rule::WrongType, at};
    if (it->empty()) return Refusal{Rule::Missing, at + "/0"};
    if (!it->front().is_object()) return Refusal{Rule::WrongType, at + "/0"};
  }
  Fields drawing((*reply)["items"].front(), "/items/0");
  Fields first((*reply)["answer"].front(), "/answer/0");
  // Whatever its length: a turn whose name no board can hold can still be passed.
  GuessContent r{drawing.id("id"), drawing.name("link"), first.name("value")};
  drawing.include(first);
  return accepted(drawing, std::move(r));
}

Decoded<int> decodeCoins(const std::string& body) {
  auto reply = replyOf(body, false);
  if (!reply) return reply.refusal();
  Fields f(*reply, "");
  const int coins = f.count("coins");
  return accepted(f, coins);
}

Decoded<std::string> decodeUploadLink(const std::string& body) {
  return single(replyOf(body, false), [](const json& item, const std::string& at) {
    auto link = item.find("link");
    using Link = Decoded<std::string>;
    if (link == item.end() || link->is_null()) return Link(Refusal{Rule::Missing, at + "/link"});
    if (!link->is_string()) return Link(Refusal{Rule::WrongType, at + "/link"});
    if (link->get_ref<const std::string&>().empty())
      return Link(Refusal{Rule::Empty, at + "/link"});
    return Link(link->get<std::string>());
  });
}

bool decodeDone(const std::string& body) {
  return replyOf(body, false).has_value();
}

std::optional<std::string> decodeNewSession(const std::string& body) {
  auto id = single(replyOf(body, false), [](const json& item, const std::string& at) {
    Fields f(item, at);
    std::string session = f.id("id");
    return accepted(f, std::move(session));
  });
  if (!id) return std::nullopt;
  return *id;
}

}  // namespace api
