#include "api/records.h"

#include <charconv>
#include <cmath>
#include <limits>

#include "platform/json_reader.h"

namespace api {

using nlohmann::json;

namespace {

const json* itemsOf(const std::optional<json>& reply) {
  if (!reply) return nullptr;
  auto it = reply->find("items");
  return it == reply->end() ? nullptr : &*it;
}

// Where a request answers with `error`, only a reply that says false is used.
bool errorIsFalse(const json& reply) {
  auto it = reply.find("error");
  return it != reply.end() && it->is_boolean() && !it->get<bool>();
}

// Elsewhere `error` may be left out, but a reply that says anything but false is not used.
bool errorAllows(const json& reply) {
  return !reply.contains("error") || errorIsFalse(reply);
}

bool isAbsent(const json& record, const char* key) {
  auto it = record.find(key);
  return it == record.end() || it->is_null();
}

// Reads one record's fields, remembering whether any the screen needs was missing or any field
// was of the wrong type; such a record is refused as a whole.
class Fields {
 public:
  explicit Fields(const json& record) : record_(record) {}

  std::string id(const char* key) { return need(idField(record_, key)); }

  // A text the screen cannot do without.
  std::string name(const char* key) {
    std::string value = textField(record_, key);
    if (value.empty()) ok_ = false;
    return value;
  }

  // A celebrity's name: a text the screen cannot do without, of a length a board can hold.
  std::string celebrity(const char* key) {
    std::string value = name(key);
    if (value.size() > kMaxCelebrityLength) ok_ = false;
    return value;
  }

  // A text that may be left out or null; "" then.
  std::string text(const char* key) {
    if (isAbsent(record_, key)) return "";
    const json& field = *record_.find(key);
    if (!field.is_string() && !field.is_number_integer()) ok_ = false;
    return textField(record_, key);
  }

  std::optional<long long> number(const char* key) {
    if (isAbsent(record_, key)) return std::nullopt;
    auto value = numberField(record_, key);
    if (!value) ok_ = false;
    return value;
  }

  long long requiredNumber(const char* key) { return need(numberField(record_, key)); }

  const json& object(const char* key) {
    auto it = record_.find(key);
    if (it == record_.end() || !it->is_object()) {
      ok_ = false;
      return empty();
    }
    return *it;
  }

  const json& optionalObject(const char* key) {
    if (isAbsent(record_, key)) return empty();
    return object(key);
  }

  // Takes in a nested record's verdict.
  void include(const Fields& nested) { ok_ = ok_ && nested.ok_; }
  bool ok() const { return ok_; }

 private:
  template <class T>
  T need(std::optional<T> value) {
    if (!value) ok_ = false;
    return value.value_or(T{});
  }

  static const json& empty() {
    static const json kEmpty = json::object();
    return kEmpty;
  }

  const json& record_;
  bool ok_ = true;
};

template <class Record>
std::optional<Record> accepted(const Fields& fields, Record record) {
  if (!fields.ok()) return std::nullopt;
  return record;
}

// What a list whose every entry is refused stands for.
enum class NoneRead {
  Refused,  // a broken reply: a screen keeps what it showed rather than show an empty list
  Empty,    // nobody the game could use, which the screen says as it says "nobody"
};

template <class Record, class Decode>
std::optional<std::vector<Record>> listOf(const std::optional<json>& reply, Decode decode,
                                          NoneRead noneRead = NoneRead::Refused) {
  const json* items = itemsOf(reply);
  if (!items || !items->is_array() || !errorAllows(*reply)) return std::nullopt;
  std::vector<Record> out;
  for (const auto& entry : *items) {
    if (!entry.is_object()) continue;
    if (auto record = decode(entry)) out.push_back(std::move(*record));
  }
  if (out.empty() && !items->empty() && noneRead == NoneRead::Refused) return std::nullopt;
  return out;
}

// One of the records below, when the reply's `items` is a single one.
template <class Decode>
auto single(const std::optional<json>& reply, Decode decode) -> decltype(decode(json())) {
  const json* item = itemsOf(reply);
  if (!item || !item->is_object()) return std::nullopt;
  return decode(*item);
}

std::optional<PlayerRecord> player(const json& p) {
  Fields f(p);
  PlayerRecord r{f.id("id"),        f.id("fbid"),   f.number("termsagreed"), f.text("image"),
                 f.id("installid"), f.id("blobid"), f.text("devicetoken"),   f.number("platform")};
  return accepted(f, std::move(r));
}

std::optional<Opponent> opponent(const json& o) {
  Fields f(o);
  // Anything but 1 gives the other seats, so an odd flag need not lose the opponent.
  Opponent r{f.id("id"), f.text("name"), f.text("image"), numberField(o, "opentorandom")};
  return accepted(f, std::move(r));
}

// A seat's player: the menu names the opponent and keeps their picture under their id.
SessionPlayer sessionPlayer(Fields& session, const char* key) {
  Fields f(session.object(key));
  SessionPlayer p{f.id("id"), f.text("name"), f.text("image")};
  session.include(f);
  return p;
}

Category sessionCategory(Fields& session) {
  Fields f(session.object("category"));
  Category c{f.id("id"), f.text("name")};
  session.include(f);
  return c;
}

std::optional<GameSession> gameSession(const json& s) {
  Fields f(s);
  GameSession r{f.id("id"),
                f.id("status"),
                f.id("player1_id"),
                f.id("player2_id"),
                sessionPlayer(f, "player1"),
                sessionPlayer(f, "player2"),
                sessionCategory(f)};
  return accepted(f, std::move(r));
}

std::optional<Question> question(const json& q) {
  Fields f(q);
  Question r{f.id("id"), f.celebrity("value")};
  return accepted(f, std::move(r));
}

std::optional<Category> category(const json& c) {
  Fields f(c);
  Category r{f.id("id"), f.name("name")};
  return accepted(f, std::move(r));
}

Question drawnQuestion(Fields& content) {
  Fields f(content.optionalObject("question"));
  Question q{f.text("id"), f.text("value")};
  content.include(f);
  return q;
}

std::optional<ContentItem> contentItem(const json& c) {
  Fields f(c);
  ContentItem r{f.id("id"), f.name("link"), f.text("byplayer_id"), f.number("guessed"),
                drawnQuestion(f)};
  return accepted(f, std::move(r));
}

std::string itemName(Fields& entry) {
  Fields f(entry.object("item"));
  std::string name = f.name("name");
  entry.include(f);
  return name;
}

std::optional<InventoryEntry> inventoryEntry(const json& e) {
  Fields f(e);
  InventoryEntry r{itemName(f), f.name("value")};
  return accepted(f, std::move(r));
}

}  // namespace

std::optional<json> decodeObject(const std::string& body) {
  return platform::readJsonObject(body);
}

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
  if (!record.is_object()) return std::nullopt;
  auto it = record.find(key);
  if (it == record.end() || !(it->is_string() || it->is_number_integer())) return std::nullopt;
  std::string id = textField(record, key);
  if (id.empty() || id.size() > kMaxIdLength) return std::nullopt;
  for (unsigned char c : id)
    if (c < 0x20 || c == 0x7F) return std::nullopt;  // would break a header or a log line
  return id;
}

std::optional<long long> numberField(const json& record, const char* key) {
  if (!record.is_object()) return std::nullopt;
  auto it = record.find(key);
  if (it == record.end()) return std::nullopt;
  if (it->is_number_unsigned()) {
    auto v = it->get<unsigned long long>();
    if (v > static_cast<unsigned long long>(std::numeric_limits<long long>::max()))
      return std::nullopt;
    return static_cast<long long>(v);
  }
  if (it->is_number_integer()) return it->get<long long>();
  if (it->is_number_float()) {
    // Only a whole number in range: converting anything else is undefined.
    const double v = it->get<double>();
    if (!std::isfinite(v) || v != std::trunc(v) || std::fabs(v) >= 9.2e18) return std::nullopt;
    return static_cast<long long>(v);
  }
  if (!it->is_string()) return std::nullopt;
  const auto& s = it->get_ref<const std::string&>();
  long long v = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc() || end != s.data() + s.size() || s.empty()) return std::nullopt;
  return v;
}

bool isOne(const json& record, const char* key) {
  return numberField(record, key) == 1;
}

std::optional<PlayerRecord> decodePlayer(const std::string& body) {
  auto reply = decodeObject(body);
  if (!reply || !errorIsFalse(*reply)) return std::nullopt;
  return single(reply, player);
}

std::optional<std::vector<Opponent>> decodeOpponents(const std::string& body) {
  return listOf<Opponent>(decodeObject(body), opponent, NoneRead::Empty);
}

std::optional<std::vector<GameSession>> decodeSessions(const std::string& body) {
  return listOf<GameSession>(decodeObject(body), gameSession);
}

std::optional<std::vector<Question>> decodeQuestions(const std::string& body) {
  return listOf<Question>(decodeObject(body), question);
}

std::optional<std::vector<ContentItem>> decodeGallery(const std::string& body) {
  return listOf<ContentItem>(decodeObject(body), contentItem);
}

std::optional<std::vector<InventoryEntry>> decodeInventory(const std::string& body) {
  return listOf<InventoryEntry>(decodeObject(body), inventoryEntry);
}

std::optional<std::vector<Category>> decodeCategories(const std::string& body) {
  auto reply = decodeObject(body);
  const json* groups = itemsOf(reply);
  if (!groups || !groups->is_array() || !errorAllows(*reply)) return std::nullopt;
  std::vector<Category> out;
  bool anyEntry = false;
  for (const auto& group : *groups) {
    anyEntry = anyEntry || !group.is_array() || !group.empty();
    if (!group.is_array()) continue;
    for (const auto& c : group)
      if (auto record = c.is_object() ? category(c) : std::nullopt) out.push_back(*record);
  }
  if (out.empty() && anyEntry) return std::nullopt;  // as for the other lists
  return out;
}

std::optional<InventoryUpdate> decodeInventoryUpdate(const std::string& body) {
  auto reply = decodeObject(body);
  if (!reply || !errorIsFalse(*reply)) return std::nullopt;
  return single(reply, [](const json& u) {
    Fields f(u);
    InventoryUpdate r{f.id("item_id"), f.name("value")};
    return accepted(f, std::move(r));
  });
}

std::optional<std::vector<Purchase>> decodePurchases(const std::string& body) {
  auto reply = decodeObject(body);
  if (!reply || !errorIsFalse(*reply)) return std::nullopt;
  return listOf<Purchase>(reply, [](const json& p) -> std::optional<Purchase> {
    Fields f(p);
    Purchase r{f.requiredNumber("item_id")};
    return accepted(f, r);
  });
}

std::optional<GuessContent> decodeGuessContent(const std::string& body) {
  auto reply = decodeObject(body);
  if (!reply || !errorIsFalse(*reply)) return std::nullopt;
  const json* items = itemsOf(reply);
  auto answer = reply->find("answer");
  if (!items || !items->is_array() || items->empty() || !items->front().is_object() ||
      answer == reply->end() || !answer->is_array() || answer->empty() ||
      !answer->front().is_object())
    return std::nullopt;
  Fields drawing(items->front());
  Fields first(answer->front());
  GuessContent r{drawing.id("id"), drawing.name("link"), first.celebrity("value")};
  drawing.include(first);
  return accepted(drawing, std::move(r));
}

std::optional<long long> decodeCoins(const std::string& body) {
  auto reply = decodeObject(body);
  return reply && errorAllows(*reply) ? numberField(*reply, "coins") : std::nullopt;
}

std::optional<std::string> decodeUploadLink(const std::string& body) {
  auto reply = decodeObject(body);
  if (!reply || !errorAllows(*reply)) return std::nullopt;
  return single(reply, [](const json& item) -> std::optional<std::string> {
    auto link = item.find("link");
    if (link == item.end() || !link->is_string() || link->get_ref<const std::string&>().empty())
      return std::nullopt;
    return link->get<std::string>();
  });
}

bool decodeDone(const std::string& body) {
  auto reply = decodeObject(body);
  return reply && errorAllows(*reply);
}

std::optional<std::string> decodeNewSession(const std::string& body) {
  auto reply = decodeObject(body);
  if (!reply || !errorAllows(*reply)) return std::nullopt;
  return single(reply, [](const json& item) { return idField(item, "id"); });
}

}  // namespace api
