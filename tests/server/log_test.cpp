// The log's escaping: what a request puts in a line stays in that line and never reaches the
// terminal as a control code, while names in any script are written as they are.
#include <gtest/gtest.h>

#include "log.h"

namespace quillora::server {
namespace {

TEST(Log, ControlCharactersAndTheBackslashAreEscapedAndTextIsKept) {
  struct Case {
    std::string text, logged;
  };
  const Case cases[] = {
      {"GET /api/v1/a\nlistening on", "GET /api/v1/a\\x0Alistening on"},
      {"\r\t\x1b[2J\x7f", "\\x0D\\x09\\x1B[2J\\x7F"},
      {"a\\x0Ab", "a\\x5Cx0Ab"},
      {std::string("\xc2\x9b") + "31m", "\\xC2\\x9B31m"},  // U+009B, a terminal's CSI
      {std::string("\0", 1), "\\x00"},
      {"Zoë 宮崎駿 ©", "Zoë 宮崎駿 ©"},
  };
  for (const auto& c : cases) EXPECT_EQ(escapeForLog(c.text), c.logged) << c.text;
}

}  // namespace
}  // namespace quillora::server
