// A new player's name and password as the sign-in service reads them: the first line is the
// name, the rest the password. A name taken is kept as shown and reads as itself again; a
// password taken is text of 10 to 256 bytes' worth of characters.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "graph/player_names.h"

namespace qs = quillora::standin;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  const std::size_t split = input.find('\n');
  const std::string name = input.substr(0, split);
  const std::string password = split == std::string::npos ? "" : input.substr(split + 1);

  const qs::NameCheck check = qs::checkName(name);
  if (check.error.empty()) {
    if (check.name.empty() || check.name.size() > 24 * 4) std::abort();
    if (check.key != qs::nameKey(check.name)) std::abort();
    const qs::NameCheck again = qs::checkName(check.name);
    if (!again.error.empty() || again.name != check.name) std::abort();
  } else if (!check.name.empty() || !check.key.empty()) {
    std::abort();
  }
  const auto problem = qs::passwordProblem(password, check.name);
  if (!problem && (password.size() < 10 || password.size() > qs::kMaxPasswordBytes)) std::abort();
  return 0;
}
