/*
 * Judges an address by the text after its scheme and words the advice for a server that stays
 * silent.
 */
#include "play/server_advice.h"

namespace play {

bool onThisMachine(const std::string& url) {
  const auto start = url.find("://");
  if (start == std::string::npos) return false;
  const std::string rest = url.substr(start + 3);
  // The colon or slash ending the localhost entries keeps longer host names from matching.
  for (const char* host : {"127.", "localhost:", "localhost/", "[::1]"})
    if (rest.starts_with(host)) return true;
  return false;
}

std::string serverAdvice(const std::string& address, bool again) {
  return "Quillora tried " + address + ". Start the server " + (again ? "again " : "") +
         "with scripts/play, or check --server.";
}

}  // namespace play
