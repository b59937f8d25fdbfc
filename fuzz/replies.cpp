// Replies of the game server as the app decodes them. The first byte picks the decoder (a letter
// below, or any byte modulo their number); the rest is the reply body. Whatever a decoder accepts
// must hold what records.h promises the screens: ids that are short, non-empty texts without
// control characters, and celebrity names a guess board can lay out.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "api/records.h"
#include "platform/json_reader.h"

namespace {

void checkId(const std::string& id) {
  if (id.empty() || id.size() > api::kMaxIdLength) std::abort();
  for (unsigned char c : id)
    if (c < 0x20 || c == 0x7F) std::abort();
}

void checkCelebrity(const std::string& name) {
  if (name.empty() || name.size() > api::kMaxCelebrityLength) std::abort();
}

// The bounded reader with limits taken from the body itself, then a walk of what it gave: a value
// that got past the reader must be safe to copy, print and compare.
void reader(const std::string& body) {
  const int depth = body.empty() ? 1 : static_cast<unsigned char>(body[0]) % 80;
  if (!body.empty() && platform::readJson(body, {depth, body.size() - 1})) std::abort();
  if (auto value = platform::readJson(body, {depth, body.size()})) {
    const nlohmann::json copy = *value;
    if (copy != *value) std::abort();
    (void)copy.dump();
    if (copy.is_object()) (void)platform::stringField(copy, "id", "none");
  }
  (void)platform::readJsonObject(body);
}

void decode(char selector, const std::string& body) {
  switch (selector) {
    case 'p':
      if (auto p = api::decodePlayer(body)) {
        checkId(p->id), checkId(p->fbid), checkId(p->installid), checkId(p->blobid);
      }
      break;
    case 'o':
      if (auto list = api::decodeOpponents(body))
        for (const auto& o : *list) checkId(o.id);
      break;
    case 's':
      if (auto list = api::decodeSessions(body))
        for (const auto& s : *list) {
          checkId(s.id), checkId(s.status), checkId(s.player1_id), checkId(s.player2_id);
          checkId(s.player1.id), checkId(s.player2.id), checkId(s.category.id);
        }
      break;
    case 'q':
      if (auto list = api::decodeQuestions(body))
        for (const auto& q : *list) checkId(q.id), checkCelebrity(q.value);
      break;
    case 'g':
      if (auto list = api::decodeGallery(body))
        for (const auto& c : *list) {
          checkId(c.id);
          if (c.link.empty()) std::abort();
        }
      break;
    case 'i':
      if (auto list = api::decodeInventory(body))
        for (const auto& e : *list)
          if (e.name.empty() || e.value.empty()) std::abort();
      break;
    case 'c':
      if (auto list = api::decodeCategories(body))
        for (const auto& c : *list) checkId(c.id);
      break;
    case 'u':
      if (auto u = api::decodeInventoryUpdate(body)) checkId(u->item_id);
      break;
    case 'b':
      if (auto list = api::decodePurchases(body))
        for (const auto& p : *list)
          if (!p.item_id) std::abort();
      break;
    case 'd':
      if (auto d = api::decodeGuessContent(body)) checkId(d->id), checkCelebrity(d->answer);
      break;
    case 'm':
      (void)api::decodeCoins(body);
      break;
    case 'l':
      if (auto link = api::decodeUploadLink(body))
        if (link->empty()) std::abort();
      break;
    case 'n':
      if (auto id = api::decodeNewSession(body)) checkId(*id);
      (void)api::decodeDone(body);
      break;
    default:
      reader(body);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  static constexpr std::string_view kSelectors = "posqgicubdmlnj";
  char selector = static_cast<char>(data[0]);
  if (kSelectors.find(selector) == std::string_view::npos)
    selector = kSelectors[data[0] % kSelectors.size()];
  decode(selector, std::string(reinterpret_cast<const char*>(data) + 1, size - 1));
  return 0;
}
