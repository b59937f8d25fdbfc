// The text field under the keyboard: typing, the caret and the selection, paste, composition,
// the password mode, focus, and the headless script's `type`.
#include <gtest/gtest.h>

#include "platform/display.h"
#include "platform/testing.h"
#include "platform/text_field.h"

using namespace platform;

namespace {

// A screen with a name field at the top and a password field below it.
struct FieldsScene : Scene {
  void create(Group& view, const SceneParams&) override {
    name = view.insert(TextField::create({.x = 40,
                                          .y = 40,
                                          .placeholder = "Name",
                                          .maxCharacters = 8,
                                          .name = "name field",
                                          .onSubmit = [this] { ++submits; }}));
    password = view.insert(TextField::create(
        {.x = 40, .y = 100, .placeholder = "Password", .password = true, .name = "password"}));
  }
  std::shared_ptr<TextField> name, password;
  int submits = 0;
};

struct Fields : ::testing::Test {
  Fields() {
    app.engine().scenes().add("scene_fields", [] { return std::make_unique<FieldsScene>(); });
    app.goTo("scene_fields");
  }
  FieldsScene& scene() {
    return *static_cast<FieldsScene*>(app.engine().scenes().scene("scene_fields"));
  }
  HeadlessApp app;
};

}  // namespace

TEST_F(Fields, TypingEditsAtTheCaretAndKeysMoveAndSelect) {
  struct Case {
    std::vector<std::string> steps;  // "key NAME" or text typed
    std::string text;
    std::size_t caret;
  } cases[] = {
      {{"Zoë"}, "Zoë", 4},
      {{"Zoë", "key backspace"}, "Zo", 2},  // a whole character, two bytes
      {{"abc", "key left", "key left", "X"}, "aXbc", 2},
      {{"abc", "key home", "key delete"}, "bc", 0},
      {{"abcd", "key shift+left", "key shift+left", "Z"}, "abZ", 3},
      {{"abcd", "key ctrl+a", "new"}, "new", 3},
      {{"a\nb\tc\x01"}, "abc", 3},  // control characters are dropped
      {{"ab\xff\xfe"
        "c"},
       "abc",
       3},                                // and bytes that are not UTF-8
      {{"123456789012"}, "12345678", 8},  // at most 8 characters in this field
      {{"宮崎駿"}, "宮崎駿", 9},
      {{"abcd", "key ctrl+a", "key ctrl+x", "key ctrl+v", "key ctrl+v"}, "abcdabcd", 8},
  };
  for (const Case& c : cases) {
    auto& field = *scene().name;
    field.setText("");
    ASSERT_TRUE(app.tap("Name"));
    for (const std::string& step : c.steps) {
      if (step.starts_with("key ")) {
        EXPECT_TRUE(app.key(step.substr(4))) << step;
      } else {
        EXPECT_TRUE(app.ui().type(step));
      }
    }
    EXPECT_EQ(field.text(), c.text) << c.steps.front();
    EXPECT_EQ(field.caret(), c.caret) << c.steps.front();
  }
  EXPECT_TRUE(app.key("return"));
  EXPECT_EQ(scene().submits, 1);
}

TEST_F(Fields, APasswordShowsDotsAndIsNotCopiedAndCompositionShowsUntilCommitted) {
  ASSERT_TRUE(app.tap("Password"));
  EXPECT_TRUE(scene().password->hasFocus());
  EXPECT_FALSE(scene().name->hasFocus());
  app.ui().type("secret");
  EXPECT_FALSE(app.shows("secret", true));
  EXPECT_TRUE(app.shows("\u2022\u2022\u2022\u2022\u2022\u2022"));
  app.key("ctrl+a");
  app.key("ctrl+c");
  ASSERT_TRUE(app.tapNamed("name field"));
  app.key("ctrl+v");
  EXPECT_EQ(scene().name->text(), "");

  // The input method's text shows at the caret, underlined, and is not the field's until sent.
  scene().name->compose("みやざき");
  EXPECT_TRUE(app.shows("みやざき"));
  EXPECT_EQ(scene().name->text(), "");
  app.ui().type("宮崎");
  EXPECT_EQ(scene().name->text(), "宮崎");
  EXPECT_TRUE(app.shows("宮崎"));
}

TEST_F(Fields, AFocusedFieldTakesBackspaceWhileEscapeStaysTheBackKey) {
  std::vector<std::string> keys;
  app.engine().setKeyHandler([&](const KeyEvent& e) {
    keys.push_back(e.name + "/" + e.phase);
    return true;
  });
  EXPECT_FALSE(app.ui().type("nobody has the keyboard"));
  app.tap("Name");
  app.ui().type("ab");
  app.key("backspace");
  app.key("back");
  EXPECT_EQ(scene().name->text(), "a");
  EXPECT_EQ(keys, (std::vector<std::string>{"back/down", "back/up"}));
  // A touch elsewhere takes the keyboard away.
  app.tapAt(300, 400);
  EXPECT_FALSE(scene().name->hasFocus());
  EXPECT_EQ(TextField::focused(), nullptr);
}

TEST_F(Fields, AScriptTapsAFieldAndTypesIntoIt) {
  std::string error;
  EXPECT_EQ(app.runScript("tap \"Name\"\ntype \"Zoë\"\nkey backspace\ntype \"e\"\n", error), 0)
      << error;
  EXPECT_EQ(scene().name->text(), "Zoe");
  EXPECT_EQ(app.runScript("tapat 300 400\ntype \"x\"\n", error), 1);
  EXPECT_NE(error.find("no text field has the keyboard"), std::string::npos) << error;
}
