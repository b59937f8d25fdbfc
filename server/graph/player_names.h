// What a player's name and password may be, and the key that tells names apart.
#pragma once

#include <optional>
#include <string>

namespace quillora::standin {

// A name as it is kept and shown: trimmed, inner runs of spaces made one. The error, when the
// name cannot be one, says what is wrong in words the sign-in sheet shows as they are.
struct NameCheck {
  std::string name;
  std::string key;  // see nameKey
  std::string error;
};
NameCheck checkName(const std::string& given);

// Two names that read alike have one key: letters folded to lower case, and the Cyrillic and
// Greek letters that look like Latin ones read as those, so "Аlice" (a Cyrillic A) cannot pass
// for "alice". Taken for a valid name only.
std::string nameKey(const std::string& name);

// The error for a password a player may not choose, or nothing. `name` is the player's own,
// which the password may not be either.
std::optional<std::string> passwordProblem(const std::string& password, const std::string& name);

// The longest password taken, in bytes: enough for any pass phrase, and a hash of it stays
// cheap to refuse before it is made.
constexpr size_t kMaxPasswordBytes = 256;

}  // namespace quillora::standin
