#include "api/records.h"

#include <charconv>

namespace api {

using nlohmann::json;

namespace {

const json* itemsOf(const std::optional<json>& reply) {
  if (!reply) return nullptr;
  auto it = reply->find("items");
  return it == reply->end() ? nullptr : &*it;
}

// Only a reply that says `error` false is used; one without it, or with anything else, is not.
bool errorIsFalse(const json& reply) {
  auto it = reply.find("error");
  return it != reply.end() && it->is_boolean() && !it->get<bool>();
}

const json& objectField(const json& record, const char* key) {
  static const json kEmpty = json::object();
  auto it = record.find(key);
  return it != record.end() && it->is_object() ? *it : kEmpty;
}

template <class Record, class Decode>
std::optional<std::vector<Record>> listOf(const json* items, Decode decode) {
  if (!items || !items->is_array()) return std::nullopt;
  std::vector<Record> out;
  for (const auto& entry : *items)
    if (entry.is_object()) out.push_back(decode(entry));
  return out;
}

SessionPlayer sessionPlayer(const json& p) {
  return {textField(p, "id"), textField(p, "name"), textField(p, "image")};
}

Category category(const json& c) {
  return {textField(c, "id"), textField(c, "name")};
}
Question question(const json& q) {
  return {textField(q, "id"), textField(q, "value")};
}

}  // namespace

std::optional<json> decodeObject(const std::string& body) {
  auto reply = json::parse(body, nullptr, false);
  if (!reply.is_object()) return std::nullopt;
  return reply;
}

std::string textField(const json& record, const char* key) {
  if (!record.is_object()) return "";
  auto it = record.find(key);
  if (it == record.end() || it->is_null()) return "";
  if (it->is_string()) return it->get<std::string>();
  if (it->is_number_integer()) return std::to_string(it->get<long long>());
  if (it->is_number_unsigned()) return std::to_string(it->get<unsigned long long>());
  return it->dump();
}

std::optional<long long> numberField(const json& record, const char* key) {
  if (!record.is_object()) return std::nullopt;
  auto it = record.find(key);
  if (it == record.end()) return std::nullopt;
  if (it->is_number_integer()) return it->get<long long>();
  if (it->is_number_float()) {
    double v = it->get<double>();
    if (v == static_cast<double>(static_cast<long long>(v))) return static_cast<long long>(v);
    return std::nullopt;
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
  const json* p = itemsOf(reply);
  if (!p || !p->is_object()) return std::nullopt;
  return PlayerRecord{
      textField(*p, "id"),          textField(*p, "fbid"),      numberField(*p, "termsagreed"),
      textField(*p, "image"),       textField(*p, "installid"), textField(*p, "blobid"),
      textField(*p, "devicetoken"), numberField(*p, "platform")};
}

std::optional<std::vector<Opponent>> decodeOpponents(const std::string& body) {
  auto reply = decodeObject(body);
  return listOf<Opponent>(itemsOf(reply), [](const json& o) {
    return Opponent{textField(o, "id"), textField(o, "name"), textField(o, "image"),
                    numberField(o, "opentorandom")};
  });
}

std::optional<std::vector<GameSession>> decodeSessions(const std::string& body) {
  auto reply = decodeObject(body);
  return listOf<GameSession>(itemsOf(reply), [](const json& s) {
    return GameSession{textField(s, "id"),
                       textField(s, "status"),
                       textField(s, "player1_id"),
                       textField(s, "player2_id"),
                       sessionPlayer(objectField(s, "player1")),
                       sessionPlayer(objectField(s, "player2")),
                       category(objectField(s, "category"))};
  });
}

std::optional<std::vector<Question>> decodeQuestions(const std::string& body) {
  auto reply = decodeObject(body);
  return listOf<Question>(itemsOf(reply), question);
}

std::optional<std::vector<ContentItem>> decodeGallery(const std::string& body) {
  auto reply = decodeObject(body);
  return listOf<ContentItem>(itemsOf(reply), [](const json& c) {
    return ContentItem{textField(c, "id"), textField(c, "link"), textField(c, "byplayer_id"),
                       numberField(c, "guessed"), question(objectField(c, "question"))};
  });
}

std::optional<std::vector<InventoryEntry>> decodeInventory(const std::string& body) {
  auto reply = decodeObject(body);
  return listOf<InventoryEntry>(itemsOf(reply), [](const json& e) {
    return InventoryEntry{textField(objectField(e, "item"), "name"), textField(e, "value")};
  });
}

std::optional<std::vector<Category>> decodeCategories(const std::string& body) {
  auto reply = decodeObject(body);
  const json* groups = itemsOf(reply);
  if (!groups || !groups->is_array()) return std::nullopt;
  std::vector<Category> out;
  for (const auto& group : *groups) {
    if (!group.is_array()) continue;
    for (const auto& c : group)
      if (c.is_object()) out.push_back(category(c));
  }
  return out;
}

std::optional<InventoryUpdate> decodeInventoryUpdate(const std::string& body) {
  auto reply = decodeObject(body);
  if (!reply || !errorIsFalse(*reply)) return std::nullopt;
  const json* u = itemsOf(reply);
  if (!u || !u->is_object()) return std::nullopt;
  return InventoryUpdate{textField(*u, "item_id"), textField(*u, "value")};
}

std::optional<std::vector<Purchase>> decodePurchases(const std::string& body) {
  auto reply = decodeObject(body);
  if (!reply || !errorIsFalse(*reply)) return std::nullopt;
  return listOf<Purchase>(itemsOf(reply),
                          [](const json& p) { return Purchase{numberField(p, "item_id")}; });
}

std::optional<GuessContent> decodeGuessContent(const std::string& body) {
  auto reply = decodeObject(body);
  if (!reply || !errorIsFalse(*reply)) return std::nullopt;
  const json* items = itemsOf(reply);
  auto answer = reply->find("answer");
  if (!items || !items->is_array() || items->empty() || !items->front().is_object() ||
      answer == reply->end() || !answer->is_array() || answer->empty())
    return std::nullopt;
  const json& drawing = items->front();
  return GuessContent{textField(drawing, "id"), textField(drawing, "link"),
                      textField(answer->front(), "value")};
}

std::optional<long long> decodeCoins(const std::string& body) {
  auto reply = decodeObject(body);
  return reply ? numberField(*reply, "coins") : std::nullopt;
}

std::optional<std::string> decodeUploadLink(const std::string& body) {
  auto reply = decodeObject(body);
  const json* item = itemsOf(reply);
  if (!item || !item->is_object() || !item->contains("link")) return std::nullopt;
  std::string link = textField(*item, "link");
  if (link.empty()) return std::nullopt;
  return link;
}

}  // namespace api
