// The window's title tells two players' windows apart and carries the badge.
#include <gtest/gtest.h>

#include "platform/system.h"

namespace {

TEST(SystemTitle, NamesThePlayerOnceKnownAndTheBadge) {
  platform::System system("desktop", false);
  std::vector<std::string> titles;
  system.onTitleChanged([&](const std::string& title) { titles.push_back(title); });
  EXPECT_EQ(system.windowTitle(), "Quillora");
  system.setBadge(2);
  system.setPlayerName("Alice");
  system.setBadge(0);
  EXPECT_EQ(titles, (std::vector<std::string>{"Quillora (2)", "Quillora \u2014 Alice (2)",
                                              "Quillora \u2014 Alice"}));
}

}  // namespace
