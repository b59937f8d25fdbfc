#include "api/records.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace {

using nlohmann::json;

template <class T>
std::size_t sizeOf(const std::optional<std::vector<T>>& list) {
  return list ? list->size() : 0;
}

std::string deep(int depth) {
  return std::string(depth, '[') + std::string(depth, ']');
}

TEST(Records, PlayerLookupReadsItemsAsOneObjectWithIdsAsNumbersOrTexts) {
  for (const char* reply :
       {R"({"error":false,"items":{"id":12,"fbid":1001,"termsagreed":1,"image":"","installid":"ID",
            "blobid":"b","devicetoken":"dt","platform":1}})",
        R"({"error":false,"items":{"id":"12","fbid":"1001","termsagreed":"1","installid":"ID",
            "blobid":"b","devicetoken":"dt","platform":"1"}})"}) {
    auto p = api::decodePlayer(reply);
    ASSERT_TRUE(p) << reply;
    EXPECT_EQ(p->id, "12");
    EXPECT_EQ(p->fbid, "1001");
    EXPECT_EQ(p->termsagreed, 1);
    EXPECT_EQ(p->image, "");
    EXPECT_EQ(p->platform, 1);
  }
}

TEST(Records, RepliesThatAreNotObjectsOrLackTheirPartAreDropped) {
  for (const char* reply :
       {"", "<html>", "[1]", "\"items\"", "null", R"({"items":[{"id":1}]})", R"({"error":false})"})
    EXPECT_FALSE(api::decodePlayer(reply)) << reply;
  for (const char* reply : {"", "[]", R"({"items":{"id":1}})", R"({"other":[]})"})
    EXPECT_FALSE(api::decodeSessions(reply)) << reply;
}

TEST(Records, ListsKeepOrderSkipNonObjectsAndAcceptAnEmptyList) {
  auto opponents = api::decodeOpponents(
      R"({"items":[{"id":9,"name":"Bo","image":"uploads/x.jpg","opentorandom":"1"},3,
                   {"id":"10","opentorandom":0}]})");
  ASSERT_TRUE(opponents);
  ASSERT_EQ(opponents->size(), 2u);
  EXPECT_EQ((*opponents)[0].id, "9");
  EXPECT_EQ((*opponents)[0].opentorandom, 1);
  EXPECT_EQ((*opponents)[1].id, "10");
  EXPECT_EQ((*opponents)[1].opentorandom, 0);
  auto none = api::decodeOpponents(R"({"items":[]})");
  ASSERT_TRUE(none);
  EXPECT_TRUE(none->empty());
}

TEST(Records, GameSessionsWithNestedPlayersAndStatusAsText) {
  auto sessions = api::decodeSessions(
      R"({"items":[{"id":5,"status":3,"player1_id":7,"player2_id":"9",
          "player1":{"id":7,"name":"Al","image":"a.jpg"},"player2":{"id":"9","name":"Bo"},
          "category":{"id":1,"name":"Movie stars"}}]})");
  ASSERT_TRUE(sessions);
  ASSERT_EQ(sessions->size(), 1u);
  const auto& s = sessions->front();
  EXPECT_EQ(s.id, "5");
  EXPECT_EQ(s.status, "3");
  EXPECT_EQ(s.player1_id, "7");
  EXPECT_EQ(s.player1.name, "Al");
  EXPECT_EQ(s.player2.id, "9");
  EXPECT_EQ(s.player2.image, "");
  EXPECT_EQ(s.category.name, "Movie stars");
}

TEST(Records, CategoriesFlattenGroupsInOrder) {
  auto c = api::decodeCategories(
      R"({"items":[[{"id":1,"name":"A"},{"id":"2","name":"B"}],"x",[{"id":23,"name":"C"}]]})");
  ASSERT_TRUE(c);
  ASSERT_EQ(c->size(), 3u);
  EXPECT_EQ((*c)[1].id, "2");
  EXPECT_EQ((*c)[2].id, "23");
}

TEST(Records, ErrorGatedRepliesNeedErrorFalse) {
  const std::string items = R"("items":{"item_id":5,"value":"2"})";
  EXPECT_TRUE(api::decodeInventoryUpdate("{\"error\":false," + items + "}"));
  for (const char* error : {"true", "0", "\"0\"", "\"false\"", "null"}) {
    EXPECT_FALSE(api::decodeInventoryUpdate("{\"error\":" + std::string(error) + "," + items + "}"))
        << error;
    EXPECT_FALSE(api::decodeGuessContent(
        std::string(R"({"items":[{"id":44,"link":"l"}],"answer":[{"value":"Ada"}],"error":)") +
        error + "}"))
        << error;
  }
  EXPECT_FALSE(api::decodeInventoryUpdate("{" + items + "}"));
  auto u = api::decodeInventoryUpdate("{\"error\":false," + items + "}");
  EXPECT_EQ(u->item_id, "5");
  EXPECT_EQ(u->value, "2");

  auto p = api::decodePurchases(R"({"error":false,"items":[{"item_id":"7"},{"item_id":23}]})");
  ASSERT_TRUE(p);
  EXPECT_EQ((*p)[0].item_id, 7);
  EXPECT_EQ((*p)[1].item_id, 23);
  EXPECT_FALSE(api::decodePurchases(R"({"error":true,"items":[]})"));
}

TEST(Records, GuessContentTakesTheFirstDrawingAndAnswer) {
  auto g = api::decodeGuessContent(
      R"({"error":false,"items":[{"id":44,"link":"uploads/c/z/drawing.jpg"},{"id":45}],
          "answer":[{"value":"Ada Lovelace"}]})");
  ASSERT_TRUE(g);
  EXPECT_EQ(g->id, "44");
  EXPECT_EQ(g->link, "uploads/c/z/drawing.jpg");
  EXPECT_EQ(g->answer, "Ada Lovelace");
  EXPECT_FALSE(api::decodeGuessContent(R"({"error":false,"items":[],"answer":[]})"));
}

TEST(Records, SmallReplies) {
  EXPECT_EQ(api::decodeCoins(R"({"coins":"120"})"), 120);
  EXPECT_EQ(api::decodeCoins(R"({"coins":120})"), 120);
  EXPECT_FALSE(api::decodeCoins(R"({"error":false})"));
  EXPECT_EQ(api::decodeUploadLink(R"({"items":{"link":"uploads/c/a/drawing.jpg"}})"),
            "uploads/c/a/drawing.jpg");
  EXPECT_FALSE(api::decodeUploadLink(R"({"items":[{"link":"x"}]})"));
  auto inv = api::decodeInventory(R"({"items":[{"item":{"name":"paint"},"value":1}]})");
  ASSERT_TRUE(inv);
  EXPECT_EQ(inv->front().name, "paint");
  EXPECT_EQ(inv->front().value, "1");
  auto gallery = api::decodeGallery(
      R"({"items":[{"id":3,"link":"l","byplayer_id":7,"guessed":"1","question":{"value":"Ada"}}]})");
  ASSERT_TRUE(gallery);
  EXPECT_EQ(gallery->front().byplayer_id, "7");
  EXPECT_EQ(gallery->front().guessed, 1);
  EXPECT_EQ(gallery->front().question.value, "Ada");
}

// Crafted player lookups: only a record with every id the sign-in keeps, each a plain text or
// number, in a reply that says `error` false, is taken.
TEST(Records, PlayerLookupRefusesARecordTheSignInCannotKeep) {
  const json good = {{"id", "7"},          {"fbid", "1001"},  {"termsagreed", 1},  {"image", ""},
                     {"installid", "i-7"}, {"blobid", "b-7"}, {"devicetoken", ""}, {"platform", 1}};
  auto reply = [](const json& record, const json& error = false) {
    return json{{"error", error}, {"items", record}}.dump();
  };
  ASSERT_TRUE(api::decodePlayer(reply(good)));

  for (const json& error : {json(true), json("false"), json(0), json(nullptr)})
    EXPECT_FALSE(api::decodePlayer(reply(good, error))) << error;
  EXPECT_FALSE(api::decodePlayer(json{{"items", good}}.dump())) << "no error field";

  const json badIds[] = {
      nullptr, "",  json::array({1, 2}),  json::object({{"a", 1}}),
      true,    1.5, "a\r\nX-Injected: 1", std::string(api::kMaxIdLength + 1, '7')};
  for (const char* key : {"id", "fbid", "installid", "blobid"}) {
    json missing = good;
    missing.erase(key);
    EXPECT_FALSE(api::decodePlayer(reply(missing))) << key << " missing";
    for (const json& bad : badIds) {
      json record = good;
      record[key] = bad;
      EXPECT_FALSE(api::decodePlayer(reply(record))) << key << " = " << bad.dump().substr(0, 40);
    }
  }
  // Fields the sign-in can do without may be left out or null, but not be of another type.
  for (const char* key : {"termsagreed", "image", "devicetoken", "platform"}) {
    json record = good;
    record[key] = nullptr;
    EXPECT_TRUE(api::decodePlayer(reply(record))) << key << " null";
    record.erase(key);
    EXPECT_TRUE(api::decodePlayer(reply(record))) << key << " missing";
    for (const json& bad : {json::array({1}), json::object(), json(true)}) {
      record[key] = bad;
      EXPECT_FALSE(api::decodePlayer(reply(record))) << key << " = " << bad.dump();
    }
  }
  json notNumber = good;
  notNumber["termsagreed"] = "yes";
  EXPECT_FALSE(api::decodePlayer(reply(notNumber)));

  // Deep and huge replies are refused before they are parsed.
  json withDeep = good;
  withDeep["extra"] = "DEEP";
  std::string deepReply = reply(withDeep);
  deepReply.replace(deepReply.find("\"DEEP\""), 6, deep(100000));
  EXPECT_FALSE(api::decodePlayer(deepReply));
  json withHuge = good;
  withHuge["extra"] = std::string(5 * 1024 * 1024, 'x');
  EXPECT_FALSE(api::decodePlayer(reply(withHuge)));
}

TEST(Records, NumbersOutOfRangeOrNotWholeAreNotNumbers) {
  const json record = json::parse(
      R"({"a":1e300,"b":-1e300,"c":1.5,"d":18446744073709551615,"e":"12x","f":"",
          "g":2.0,"h":"-3","i":true})");
  for (const char* key : {"a", "b", "c", "d", "e", "f", "i", "missing"})
    EXPECT_FALSE(api::numberField(record, key)) << key;
  EXPECT_EQ(api::numberField(record, "g"), 2);
  EXPECT_EQ(api::numberField(record, "h"), -3);
  // Texts read from arrays or objects are empty, never their JSON.
  const json texts = json::parse(R"({"a":[1,2],"o":{"x":1},"t":true,"n":12,"s":"x"})");
  for (const char* key : {"a", "o", "t"}) EXPECT_EQ(api::textField(texts, key), "") << key;
  EXPECT_EQ(api::textField(texts, "n"), "12");
  EXPECT_EQ(api::textField(texts, "s"), "x");
}

// In a list, each entry without what its screen needs is left out and the rest are kept; a
// reply that is not a list of them, or says `error` true, is refused whole.
TEST(Records, ListsLeaveOutBadEntriesAndRefuseBadReplies) {
  const json session = json::parse(
      R"({"id":"5","status":"3","player1_id":"7","player2_id":"9",
          "player1":{"id":"7","name":"Al","image":"a.jpg"},"player2":{"id":"9","name":"Bo"},
          "category":{"id":"1","name":"Movie stars"}})");
  const json opponent = json::parse(R"({"id":"9","name":"Bo","image":"b.jpg","opentorandom":1})");
  const json question = json::parse(R"({"id":"3","value":"Ada Lovelace"})");
  const json content =
      json::parse(R"({"id":"3","link":"l/drawing.jpg","byplayer_id":"7","guessed":0,
                      "question":{"value":"Ada"}})");
  const json entry = json::parse(R"({"item":{"name":"coins"},"value":"120"})");

  // A change to one field of the good record, and whether the entry is still kept.
  struct Change {
    const char* path;  // a JSON pointer into the record
    json value;        // null: the field is removed
    bool kept;
  };
  const struct {
    const char* kind;
    const json& good;
    std::size_t (*count)(const std::string&);
    std::vector<Change> changes;
  } tables[] = {
      {"session",
       session,
       [](const std::string& b) { return sizeOf(api::decodeSessions(b)); },
       {{"/id", nullptr, false},
        {"/id", "", false},
        {"/status", "9", true},  // the menu has a row for a state it does not know
        {"/status", nullptr, false},
        {"/status", 3, true},
        {"/status", json::array({3}), false},
        {"/player1_id", json::object(), false},
        {"/player2", nullptr, false},
        {"/player2", "9", false},
        {"/player2/id", nullptr, false},
        {"/player2/name", nullptr, true},
        {"/player2/name", json::array({"Bo"}), false},
        {"/player2/name", std::string(200000, 'B'), true},
        {"/category", nullptr, false},
        {"/category/id", nullptr, false}}},
      {"opponent",
       opponent,
       [](const std::string& b) { return sizeOf(api::decodeOpponents(b)); },
       {{"/id", nullptr, false},
        {"/id", 9, true},
        {"/id", 9.5, false},
        {"/name", nullptr, true},
        {"/image", json::object(), false},
        {"/opentorandom", "many", true}}},  // any value but 1 gives the other seats
      {"question",
       question,
       [](const std::string& b) { return sizeOf(api::decodeQuestions(b)); },
       {{"/id", nullptr, false}, {"/value", "", false}, {"/value", json::array(), false}}},
      {"content item",
       content,
       [](const std::string& b) { return sizeOf(api::decodeGallery(b)); },
       {{"/id", nullptr, false},
        {"/link", nullptr, false},
        {"/question", nullptr, true},
        {"/question", "Ada", false},
        {"/guessed", json::array(), false}}},
      {"inventory entry",
       entry,
       [](const std::string& b) { return sizeOf(api::decodeInventory(b)); },
       {{"/item", nullptr, false},
        {"/item/name", nullptr, false},
        {"/value", nullptr, false},
        {"/value", 120, true},
        {"/value", json::object(), false}}},
  };
  for (const auto& table : tables) {
    SCOPED_TRACE(table.kind);
    auto list = [](const json& items) { return json{{"error", false}, {"items", items}}.dump(); };
    EXPECT_EQ(table.count(list(json::array({table.good}))), 1u);
    for (const auto& change : table.changes) {
      json record = table.good;
      const json::json_pointer at(change.path);
      if (change.value.is_null())
        record.at(at.parent_pointer()).erase(at.back());
      else
        record[at] = change.value;
      // Between two good entries, which stay whatever becomes of the changed one.
      EXPECT_EQ(table.count(list(json::array({table.good, record, table.good}))),
                change.kept ? 3u : 2u)
          << change.path << " = " << change.value.dump().substr(0, 40);
    }
  }

  const std::string good = json::array({session}).dump();
  for (const std::string& bad :
       {R"({"error":true,"items":)" + good + "}", R"({"error":"no","items":)" + good + "}",
        std::string(R"({"items":{"id":"5"}})"), R"({"items":)" + deep(100000) + "}",
        R"({"items":[)" + session.dump() + "," + deep(70) + "]}"})
    EXPECT_FALSE(api::decodeSessions(bad)) << bad.substr(0, 60);
  EXPECT_TRUE(api::decodeSessions(R"({"items":)" + good + "}")) << "error may be left out";
}

// A list that has entries of which none reads is a broken reply, not an empty list: a screen
// keeps what it showed. For an opponent search it means nobody to play with.
TEST(Records, AListOfWhichNothingReadsIsRefused) {
  const std::string bad = R"({"error":false,"items":[{"id":1.5,"name":1.5},{"id":[1]}]})";
  EXPECT_FALSE(api::decodeSessions(bad));
  EXPECT_FALSE(api::decodeQuestions(bad));
  EXPECT_FALSE(api::decodeGallery(bad));
  EXPECT_FALSE(api::decodeInventory(bad));
  EXPECT_FALSE(api::decodePurchases(R"({"error":false,"items":[{"item_id":1.5}]})"));
  EXPECT_FALSE(api::decodeCategories(R"({"items":[[{"id":1.5,"name":"A"}]]})"));
  EXPECT_FALSE(api::decodeCategories(R"({"items":["not a group"]})"));
  auto nobody = api::decodeOpponents(bad);
  ASSERT_TRUE(nobody);
  EXPECT_TRUE(nobody->empty());
  // Empty lists are answers.
  EXPECT_TRUE(api::decodeSessions(R"({"items":[]})"));
  EXPECT_TRUE(api::decodeCategories(R"({"items":[[],[]]})"));
}

// A celebrity's name longer than any board can hold: such a question is left out, but such a
// drawing to guess still comes, so that its turn can be passed.
TEST(Records, ACelebrityNameTooLongForTheBoardIsNeverOfferedToDrawButCanBeGuessed) {
  const std::string longest(api::kMaxCelebrityLength, 'A');
  const std::string tooLong(api::kMaxCelebrityLength + 1, 'A');
  auto questions = [](const std::string& name) {
    return sizeOf(api::decodeQuestions(
        json{{"items", {{{"id", "1"}, {"value", name}}, {{"id", "2"}, {"value", "Ada"}}}}}.dump()));
  };
  EXPECT_EQ(questions(longest), 2u);
  EXPECT_EQ(questions(tooLong), 1u);
  auto content = [](const std::string& name) {
    return api::decodeGuessContent(
        json{{"error", false},
             {"items", json::array({{{"id", "44"}, {"link", "l/drawing.jpg"}}})},
             {"answer", json::array({{{"value", name}}})}}
            .dump());
  };
  EXPECT_TRUE(content(longest));
  for (const auto& name : {tooLong, std::string(10'000, 'A')}) {
    auto taken = content(name);
    ASSERT_TRUE(taken);
    EXPECT_EQ(taken->answer, name);
  }
}

TEST(Records, SingleRecordsNeedTheirFields) {
  for (const char* reply : {R"({"error":false,"items":{"value":"2"}})",
                            R"({"error":false,"items":{"item_id":[5],"value":"2"}})",
                            R"({"error":false,"items":{"item_id":5}})"})
    EXPECT_FALSE(api::decodeInventoryUpdate(reply)) << reply;
  for (const char* reply :
       {R"({"error":false,"items":[{"link":"l"}],"answer":[{"value":"Ada"}]})",
        R"({"error":false,"items":[{"id":44}],"answer":[{"value":"Ada"}]})",
        R"({"error":false,"items":[{"id":44,"link":"l"}],"answer":[{"value":""}]})",
        R"({"error":false,"items":[{"id":44,"link":"l"}],"answer":["Ada"]})"})
    EXPECT_FALSE(api::decodeGuessContent(reply)) << reply;
  for (const char* reply :
       {R"({"items":{"link":""}})", R"({"items":{"link":["x"]}})", R"({"items":{"link":5}})",
        R"({"error":true,"items":{"link":"uploads/x.jpg"}})"})
    EXPECT_FALSE(api::decodeUploadLink(reply)) << reply;
  auto purchases = api::decodePurchases(
      R"({"error":false,"items":[{"item_id":"7"},{"item_id":null},{"item_id":[23]},{"x":1}]})");
  ASSERT_TRUE(purchases);
  EXPECT_EQ(purchases->size(), 1u);
  EXPECT_FALSE(api::decodeCoins(R"({"error":true,"coins":"120"})"));
  auto categories = api::decodeCategories(
      R"({"items":[[{"id":1,"name":"A"},{"id":2},{"name":"C"},{"id":[3],"name":"D"}]]})");
  ASSERT_TRUE(categories);
  EXPECT_EQ(categories->size(), 1u);
}

}  // namespace
