// The topic screen: what its list shows of the server's groups, which touches pick a topic, the
// coin shop it opens and the reload when the shop closes, and its ways out.
#include "api/records.h"
#include "platform/ui_tree.h"
#include "platform/widgets.h"
#include "scenes/shop_parent.h"
#include "test_game.h"

namespace {

using nlohmann::json;
using Rows = std::vector<std::string>;

// An empty scene, registered as "scene_sharemenu" and "scene_other", so a test can leave the topic
// screen and read currentScene() without building a real screen.
class Blank : public platform::Scene {};

// Stands in for the coin shop: shows and closes as the real one does, telling the screen beneath.
class ClosingShop : public platform::Scene {
  void show(platform::Phase, const platform::SceneParams&) override { globals.showingshop = 1; }
  // The screen beneath is told in the Will phase, while showingshop is still 1; the flag drops
  // only at Did. A tap on "Get More Topics" between the two therefore still counts as one made
  // while the shop shows.
  void hide(platform::Phase phase) override {
    if (phase == platform::Phase::Did) globals.showingshop = 0;
    if (phase != platform::Phase::Will) return;
    auto* beneath = dynamic_cast<ShopParent*>(parent());
    // A screen beneath that is not a ShopParent is told nothing, and showingquestions then stays
    // as it was.
    if (!beneath) return;
    beneath->restoreDisplay();
    // The request to reload is good for one closing: it is cleared before reloadQuestions() runs,
    // so a later closing reloads only if the flag was set again.
    if (globals.showingquestions == 1) {
      globals.showingquestions = 0;
      beneath->reloadQuestions();
    }
  }
};

json topic(const std::string& id, const std::string& name) {
  return {{"id", id}, {"name", name}};
}

// "items" is a list of groups and each group a list of topics, three topics in all, which is the
// row count several tests expect. In nlohmann's brace syntax a list of pairs that start with a
// string becomes an object; the groups hold objects, so they stay arrays.
const json kTwoGroups = {
    {"items",
     {{topic("1", "Movie stars"), topic("2", "Musicians")}, {topic("23", "Sporting heroes")}}}};

// A signed-in game with the topic screen on show and its first "categories/1" request still open,
// so each test decides how that request is answered.
class TopicGame {
 public:
  explicit TopicGame(bool withShop = true) {
    for (const char* name : {"scene_sharemenu", "scene_other"})
      game.engine().scenes().add(name, [] { return std::make_unique<Blank>(); });
    if (withShop)
      game.engine().scenes().add("scene_store", [] { return std::make_unique<ClosingShop>(); });
    game.signedIn();
    game.goTo("scene_topic");
  }

  void listed(const json& reply = kTwoGroups) { game.reply("categories/1", 200, reply); }
  // Counts the requests made so far, answered or not, so a test can tell a fresh fetch from a kept
  // list.
  std::size_t fetches() const { return game.made("categories/1").size(); }

  // Looked up on each call and never stored, because the view can be removed and built again. Null
  // when the stage holds no such table.
  platform::TableView* list() {
    return dynamic_cast<platform::TableView*>(
        platform::findByName(game.engine().stage(), "topics"));
  }
  // Each row reads "name=id", such as "Musicians=2", so one comparison covers the text, the id and
  // the order. The result is empty both for a table without rows and for no table at all.
  Rows rows() {
    Rows texts;
    if (auto* table = list())
      for (std::size_t i = 0; i < table->rowCount(); ++i)
        texts.push_back(table->row(i).fields.at("linetext") + "=" + table->row(i).fields.at("id"));
    return texts;
  }

  // Opens the shop from "Get More Topics" and closes it again.
  void throughTheShop() {
    // A failed ASSERT here returns from this helper only; the calling test goes on. The two 500 ms
    // waits let the shop's slides end, and the second also brings the Did phase that sets
    // showingshop back to 0.
    ASSERT_TRUE(game.tap("Get More Topics"));
    game.advance(500);
    ASSERT_TRUE(game.engine().scenes().overlayOpen());
    game.engine().scenes().hideOverlay();
    game.advance(500);
  }

  TestGame game;
};

TEST(Topic, ListsEveryTopicOfEveryGroupInReplyOrder) {
  struct Case {
    const char* name;
    std::string body;
    Rows rows;
  };
  // Every body comes with status 200, so the rows depend on its shape alone. A repeated topic is
  // listed twice, and a numeric id 3 is kept as the text "3". Anything of the wrong type is passed
  // over without losing the valid topics beside it.
  const Case cases[] = {
      {"two groups", kTwoGroups.dump(), {"Movie stars=1", "Musicians=2", "Sporting heroes=23"}},
      {"a topic in two groups",
       json{{"items",
             {{topic("1", "Movie stars")}, {topic("2", "Musicians"), topic("1", "Movie stars")}}}}
           .dump(),
       {"Movie stars=1", "Musicians=2", "Movie stars=1"}},
      {"numbers for ids, odd entries left out",
       R"({"items": [[{"id": 3, "name": "TV stars"}, "stray", 7], "not a group", []]})",
       {"TV stars=3"}},
      {"empty groups", R"({"items": [[], []]})", {}},
      {"no items", R"({"error": true})", {}},
      {"items not a list", R"({"items": {"id": "1", "name": "Movie stars"}})", {}},
      {"not JSON", "<html>", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TopicGame t;
    auto request = t.game.open("categories/1");
    ASSERT_TRUE(request);
    EXPECT_EQ(request->method, "GET");
    EXPECT_EQ(request->url, globals.baseurl + "categories/1");
    EXPECT_EQ(request->headers, *globals.authheads);
    t.game.replyText("categories/1", 200, c.body);
    EXPECT_EQ(t.rows(), c.rows);
    EXPECT_TRUE(t.game.shows("Choose a topic"));
    EXPECT_TRUE(t.game.shows("Get More Topics"));
  }
}

TEST(Topic, FailedRequestLeavesAnEmptyListAndTheButtonsWork) {
  TopicGame t;
  t.game.failRequest("categories/1");
  EXPECT_EQ(t.rows(), Rows{});
  t.throughTheShop();  // closing the shop asks again
  t.listed();
  EXPECT_EQ(t.rows().size(), 3u);
}

// A list shown stays until a newer list replaces it: a reload that fails keeps it (and the next
// showing asks again), and an older request answered late changes nothing.
TEST(Topic, OnlyTheLatestListReplacesTheRows) {
  TopicGame t;
  t.listed();
  t.throughTheShop();
  t.game.replyText("categories/1", 500, "<html>busy</html>");
  EXPECT_EQ(t.rows().size(), 3u);
  t.game.goTo("scene_other");
  t.game.goTo("scene_topic");
  t.game.goTo("scene_other");
  t.game.goTo("scene_topic");  // still no list in: asked again
  // Four requests by now: the first was answered, the shop's reload failed with 500, and each of
  // the two returns asked again. The last two are open, the older at index 0.
  const auto open = t.game.network().open();
  ASSERT_EQ(open.size(), 2u);
  ASSERT_EQ(t.fetches(), 4u);
  // The newer request is answered first and the older one fails afterwards, so the single row must
  // survive a late failure.
  t.game.network().complete(open[1].id, 200, json{{"items", {{topic("1", "Movie stars")}}}}.dump());
  t.game.network().fail(open[0].id);
  t.game.advance(0);
  EXPECT_EQ(t.rows(), Rows{"Movie stars=1"});
  t.game.goTo("scene_other");
  t.game.goTo("scene_topic");
  // The newest list is in, so this return asks nothing and the count stays at four.
  EXPECT_EQ(t.fetches(), 4u);
}

TEST(Topic, OnlyAQuickTapPicksATopic) {
  struct Case {
    const char* name;
    platform::TimeMs heldMs;  // 0: a quick tap
    std::optional<std::string> chosen;
    std::string scene;
  };
  const Case cases[] = {{"quick tap", 0, "2", "scene_photo"},
                        {"long press", 400, std::nullopt, "scene_topic"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TopicGame t;
    t.listed();
    if (c.heldMs)
      ASSERT_TRUE(t.game.app().pressAndRelease("Musicians", c.heldMs));
    else
      ASSERT_TRUE(t.game.tap("Musicians"));
    EXPECT_EQ(globals.chosentopic, c.chosen);
    EXPECT_EQ(t.game.currentScene(), c.scene);
    // Picking a topic is silent, unlike the screen's buttons, which play "clickSound".
    EXPECT_TRUE(t.game.soundsPlayed().empty());
  }
}

TEST(Topic, AfterTheShopClosedTheListIsFetchedAgainAndOneTouchIsSwallowed) {
  struct Case {
    const char* name;
    platform::TimeMs firstHeldMs;  // 0: the first touch is a quick tap
  };
  // Whatever kind the first touch is, it uses up the one that is swallowed. A long press picks
  // nothing anyway, so for that case the proof is the tap after it, which must pick at once.
  for (const Case& c : {Case{"first touch a tap", 0}, Case{"first touch a long press", 400}}) {
    SCOPED_TRACE(c.name);
    TopicGame t;
    t.listed();
    t.throughTheShop();
    EXPECT_EQ(t.fetches(), 2u);
    EXPECT_EQ(globals.showingquestions, 0);
    EXPECT_EQ(t.rows().size(), 3u);  // the old rows stay until the reply
    t.listed({{"items", {{topic("1", "Movie stars")}, {topic("24", "Sci-fi characters")}}}});
    EXPECT_EQ(t.rows(), (Rows{"Movie stars=1", "Sci-fi characters=24"}));

    if (c.firstHeldMs)
      ASSERT_TRUE(t.game.app().pressAndRelease("Sci-fi characters", c.firstHeldMs));
    else
      ASSERT_TRUE(t.game.tap("Sci-fi characters"));
    EXPECT_EQ(t.game.currentScene(), "scene_topic");
    EXPECT_FALSE(globals.chosentopic);

    ASSERT_TRUE(t.game.tap("Sci-fi characters"));
    EXPECT_EQ(globals.chosentopic, "24");
    EXPECT_EQ(t.game.currentScene(), "scene_photo");
  }
}

TEST(Topic, GetMoreTopicsOpensTheShopOnItsTopicsOnlyWhileNoneShows) {
  TopicGame t;
  t.listed();
  // Only the flag is set and no overlay is open, which shows that the button goes by showingshop
  // and not by the scene manager.
  globals.showingshop = 1;  // the shop is showing already
  ASSERT_TRUE(t.game.tap("Get More Topics"));
  EXPECT_FALSE(t.game.engine().scenes().overlayOpen());
  EXPECT_FALSE(globals.showingquestions);
  EXPECT_TRUE(t.game.soundsPlayed().empty());

  globals.showingshop = 0;
  ASSERT_TRUE(t.game.tap("Get More Topics"));
  EXPECT_TRUE(t.game.engine().scenes().overlayOpen());
  EXPECT_EQ(t.game.engine().scenes().overlay()->name(), "scene_store");
  EXPECT_EQ(globals.showingquestions, 1);
  // One click for two taps: the refused tap made no sound.
  EXPECT_EQ(t.game.soundsPlayed(), std::vector<std::string>{"clickSound"});
  EXPECT_EQ(t.game.currentScene(), "scene_topic");
}

// With the real coin shop: "Get More Topics" opens it on its topics.
TEST(Topic, GetMoreTopicsOpensTheRealShopOnItsTopics) {
  TopicGame t(false);
  t.listed();
  ASSERT_TRUE(t.game.tap("Get More Topics"));
  ASSERT_TRUE(t.game.engine().scenes().overlayOpen());
  EXPECT_EQ(t.game.engine().scenes().overlay()->name(), "scene_store");
  EXPECT_EQ(globals.showingquestions, 1);
}

TEST(Topic, WaysOut) {
  struct Case {
    const char* name;
    std::function<void(TestGame&)> act;
    std::string scene;
    std::vector<std::string> sounds;
  };
  // The corner buttons are tapped by position, so these points must move with them if the layout
  // changes.
  const Case cases[] = {
      {"back key", [](TestGame& g) { g.app().key("back"); }, "scene_menu", {}},
      {"menu button", [](TestGame& g) { g.app().tapAt(22, 21); }, "scene_menu", {"clickSound"}},
      {"share button",
       [](TestGame& g) { g.app().tapAt(294, 24); },
       "scene_sharemenu",
       {"clickSound"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TopicGame t;
    t.listed();
    c.act(t.game);
    EXPECT_EQ(t.game.currentScene(), c.scene);
    EXPECT_EQ(t.game.soundsPlayed(), c.sounds);
  }
}

TEST(Topic, BackKeyWhileTheShopIsOpenIsTheShops) {
  TopicGame t;
  t.listed();
  ASSERT_TRUE(t.game.tap("Get More Topics"));
  t.game.app().key("back");
  EXPECT_EQ(t.game.currentScene(), "scene_topic");
  EXPECT_TRUE(t.game.engine().scenes().overlayOpen());
}

TEST(Topic, TheListIsLoadedWithItsViewOnly) {
  TopicGame t;
  t.listed();
  t.game.goTo("scene_other");
  t.game.goTo("scene_topic");  // view kept: nothing asked
  EXPECT_EQ(t.fetches(), 1u);
  EXPECT_EQ(t.rows().size(), 3u);

  t.game.goTo("scene_other");
  // Dropping the hidden view drops its rows too, so the next showing builds a new view and makes
  // the second request.
  t.game.engine().scenes().removeHidden();
  t.game.goTo("scene_topic");
  EXPECT_EQ(t.fetches(), 2u);
  t.game.goTo("scene_other");
  t.game.engine().scenes().removeHidden();
  // This answers the second request, whose view has just been removed. The showing that follows
  // makes a request of its own, left unanswered, so any row found would have come from the stale
  // reply.
  t.listed();  // the reply for a view that is gone changes nothing
  t.game.goTo("scene_topic");
  EXPECT_EQ(t.rows(), Rows{});
}

TEST(Topic, ShowsTheBannerWhileItShows) {
  TopicGame t;
  EXPECT_TRUE(t.game.engine().ads().bannerShowing());
  t.game.goTo("scene_other");
  EXPECT_FALSE(t.game.engine().ads().bannerShowing());
  t.game.goTo("scene_topic");
  EXPECT_TRUE(t.game.engine().ads().bannerShowing());
}

TEST(Topic, AVeryLongNameStaysInsideItsRow) {
  TopicGame t;
  const std::string name(5000, 'W');
  t.listed({{"items", {{topic("1", name), topic("2", "Musicians")}}}});
  auto& row = t.list()->rowView(0);
  for (const auto& child : row.children())
    if (auto* label = dynamic_cast<platform::Text*>(child.get())) {
      // The label must stay low and its text must be shorter than the 5,000 characters sent: the
      // name is cut, not wrapped down over the rows below. The row's id is untouched.
      EXPECT_LT(label->height(), 56);
      EXPECT_LT(label->text().size(), name.size());
    }
  EXPECT_EQ(t.list()->row(0).fields.at("id"), "1");
  ASSERT_TRUE(t.game.tap("Musicians"));
  EXPECT_EQ(globals.chosentopic, "2");
}

}  // namespace

// A reply of 40,000 topics lists the first thousand, draws the few in view, and the last listed
// can still be scrolled to and picked.
TEST(Topic, AHugeListIsCutAndDrawsOnlyWhatShows) {
  TopicGame t;
  json groups = json::array({json::array(), json::array()});
  // The first 600 topics go into one group and the other 39,400 into the second, so the cut falls
  // inside the second group and must count across groups. Ids run one ahead of the names: "Topic
  // 999" is the thousandth topic and has id "1000".
  for (int i = 0; i < 40000; ++i)
    groups[i < 600 ? 0 : 1].push_back(topic(std::to_string(i + 1), "Topic " + std::to_string(i)));
  t.listed({{"items", groups}});
  auto* list = t.list();
  ASSERT_TRUE(list);
  ASSERT_EQ(list->rowCount(), api::kMostListed);
  std::size_t drawn = 0;
  for (std::size_t i = 0; i < list->rowCount(); ++i) drawn += list->rowShown(i);
  EXPECT_LE(drawn, 12u);
  EXPECT_TRUE(t.game.shows("Topic 0"));
  EXPECT_FALSE(t.game.shows("Topic 999"));

  // Far more than the list's height, so the scroll has to stop at the end with the last row in
  // view; otherwise the tap below would find nothing.
  list->scrollBy({0, -1e9});
  EXPECT_FALSE(list->rowShown(0));
  ASSERT_TRUE(t.game.tap("Topic 999"));
  EXPECT_EQ(globals.chosentopic, "1000");
}
