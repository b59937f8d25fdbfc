/*
 * Checks when the back key quits the app: the answer to the key's release decides, not the answer
 * to its press. Each row runs in a new app, so an earlier quit cannot affect it.
 */
#include <gtest/gtest.h>

#include "platform/testing.h"

using namespace platform;

TEST(InputKeys, AnUnhandledBackKeyReleaseQuits) {
  struct Case {
    const char* what;
    bool installHandler;
    bool handlesDown;
    bool handlesUp;
    const char* key;
    bool quits;
  };
  // In the third row the press is unhandled but the release is handled, so the app stays; the
  // fourth is the reverse and quits.
  const Case cases[] = {
      {"no handler", false, false, false, "back", true},
      {"handled both ways", true, true, true, "back", false},
      {"screen acted on down, up handled", true, false, true, "back", false},
      {"up not handled", true, true, false, "back", true},
      {"other keys never quit", true, false, false, "volumeup", false},
  };
  for (const Case& c : cases) {
    HeadlessApp app;
    std::vector<std::string> seen;
    if (c.installHandler) {
      app.engine().setKeyHandler([&](const KeyEvent& e) {
        seen.push_back(e.name + "/" + e.phase);
        return e.phase == "down" ? c.handlesDown : c.handlesUp;
      });
    }
    app.key(c.key);
    EXPECT_EQ(app.engine().quitting(), c.quits) << c.what;
    if (c.installHandler) {
      // One app.key() call is a press and a release, and the handler must see both in that order.
      EXPECT_EQ(seen, (std::vector<std::string>{std::string(c.key) + "/down",
                                                std::string(c.key) + "/up"}))
          << c.what;
    }
  }
}
