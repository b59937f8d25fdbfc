/*
 * Turns sign-in service replies into Friend records and error text, and tells invitation codes
 * from names. A reply without the expected list or error object gives an empty result.
 */
#include "social/friends.h"

#include <cctype>

#include "api/records.h"

namespace friends {

std::vector<Friend> readFriends(const nlohmann::json& data) {
  std::vector<Friend> out;
  if (!data.is_array()) return out;
  for (const auto& entry : data) {
    if (!entry.is_object()) continue;
    std::string photourl;
    // The photo address sits two levels down, under "picture" and then "data"; an entry lacking
    // either is still listed, with an empty photourl.
    if (auto picture = entry.find("picture"); picture != entry.end() && picture->is_object())
      if (auto inner = picture->find("data"); inner != picture->end())
        photourl = api::textField(*inner, "url");
    out.push_back({api::textField(entry, "id"), api::textField(entry, "first_name"),
                   api::textField(entry, "name"), photourl,
                   entry.value("installed", nlohmann::json())});
  }
  return out;
}

bool isInviteCode(const std::string& text) {
  // The server's codes: 8 of the letters and digits that cannot be misread (no I, O, 0, 1).
  static const std::string kSymbols = "ABCDEFGHJKLMNPQRSTUVWXYZ23456789";
  std::size_t symbols = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // The cast is needed because toupper is undefined for a negative char, which bytes above 0x7f
    // can be.
    const char c = static_cast<char>(std::toupper(static_cast<unsigned char>(text[i])));
    // In "k7qm-3xpa" the dash at index 4 is skipped and 8 symbols are counted. A dash anywhere
    // else goes on to the lookup and fails there.
    if (c == '-' && i == 4 && symbols == 4) continue;
    if (kSymbols.find(c) == std::string::npos) return false;
    ++symbols;
  }
  return symbols == 8;
}

std::string errorMessage(const std::string& reply) {
  auto body = api::decodeObject(reply);
  if (!body || !body->contains("error") || !(*body)["error"].is_object()) return "";
  return api::textField((*body)["error"], "message");
}

}  // namespace friends
