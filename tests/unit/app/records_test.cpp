/*
 * Feeds reply texts to the decoders, which turn JSON into typed records, and checks both what is
 * read and what is refused. A decoder gives either a value or a Refusal, made of a rule and the
 * place where it was broken, written as a JSON pointer such as /items/1/id. List decoders drop a
 * bad entry, note it in leftOut() and go on, but refuse the whole reply when its frame is wrong.
 * Many tests start from a good record and change a single field, so that the rule found can come
 * from that change alone.
 */
#include "api/records.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <ostream>

#include <nlohmann/json.hpp>

namespace api {
// Failures print a refusal as the log does.
inline void PrintTo(const Refusal& refusal, std::ostream* out) {
  *out << refusal.text();
}
}  // namespace api

namespace {

using api::Refusal;
using api::Rule;
using nlohmann::json;

// A refused list counts as 0, like an empty one, so this suits checks that expect entries.
template <class T>
std::size_t sizeOf(const api::Decoded<std::vector<T>>& list) {
  return list ? list->size() : 0;
}

// How many entries a list took, keeping what it left out and why.
template <class T>
api::Decoded<std::size_t> counted(const api::Decoded<std::vector<T>>& list) {
  // Swaps the list for its length, so decoders of different record types share one result type in
  // the tables. A refused list hands on its refusal.
  api::Decoded<std::size_t> out =
      list ? api::Decoded<std::size_t>(list->size()) : api::Decoded<std::size_t>(list.refusal());
  for (const auto& refusal : list.leftOut()) out.leaveOut(refusal);
  return out;
}

// The brackets balance, as deep(2) gives [[]], so the text is valid JSON and can be refused for
// its depth alone.
std::string deep(int depth) {
  return std::string(depth, '[') + std::string(depth, ']');
}

// What a test expects a decoder to have refused, for the failure message.
template <class T>
std::string why(const api::Decoded<T>& decoded) {
  return decoded ? std::string("taken") : decoded.refusal().text();
}

TEST(Records, PlayerLookupReadsItemsAsOneObjectWithIdsAsNumbersOrTexts) {
  // The two replies differ in form: numbers against texts, and an image that is empty against one
  // left out. Both must give the same record.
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

// Each reply is refused by the rule named beside it, at the place named.
TEST(Records, RepliesThatAreNotObjectsOrLackTheirPartAreRefusedSayingWhy) {
  // A lookup wants items as one object and a session list wants an array, hence two expected
  // refusals for a reply. Of the two, the lookup alone insists on error: the reply without it
  // fails at /error for the lookup, but gets as far as its unreadable entry for the list.
  const struct {
    const char* reply;
    Refusal player, sessions;
  } cases[] = {
      {"", {Rule::NotAnObject, ""}, {Rule::NotAnObject, ""}},
      {"<html>", {Rule::NotAnObject, ""}, {Rule::NotAnObject, ""}},
      {"[1]", {Rule::NotAnObject, ""}, {Rule::NotAnObject, ""}},
      {"\"items\"", {Rule::NotAnObject, ""}, {Rule::NotAnObject, ""}},
      {"null", {Rule::NotAnObject, ""}, {Rule::NotAnObject, ""}},
      {R"({"items":[{"id":1}]})", {Rule::Missing, "/error"}, {Rule::NoneRead, "/items"}},
      {R"({"error":false})", {Rule::Missing, "/items"}, {Rule::Missing, "/items"}},
      {R"({"error":false,"items":null})", {Rule::Missing, "/items"}, {Rule::Missing, "/items"}},
      {R"({"error":false,"items":[]})", {Rule::WrongType, "/items"}, {}},
      {R"({"error":false,"items":{"id":1}})",
       {Rule::Missing, "/items/fbid"},
       {Rule::WrongType, "/items"}},
      {R"({"error":true,"items":[]})",
       {Rule::ErrorNotFalse, "/error"},
       {Rule::ErrorNotFalse, "/error"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reply);
    auto player = api::decodePlayer(c.reply);
    EXPECT_FALSE(player);
    EXPECT_EQ(player.refusal(), c.player) << why(player);
    auto sessions = api::decodeSessions(c.reply);
    // An unset Refusal holds NoReply, which stands here for a reply that is taken: the empty
    // session list.
    if (c.sessions.rule == Rule::NoReply) {
      EXPECT_TRUE(sessions) << why(sessions);
    } else {
      EXPECT_EQ(sessions.refusal(), c.sessions) << why(sessions);
    }
  }
  // A request that failed has nothing to decode.
  const api::Decoded<api::PlayerRecord> failed = std::nullopt;
  // Building from nullopt gives the rule NoReply, so a failed request can be handled like a
  // refused reply.
  EXPECT_FALSE(failed);
  EXPECT_EQ(failed.refusal().rule, Rule::NoReply);
  EXPECT_EQ(Refusal({Rule::Missing, "/items/2/player2/id"}).text(), "/items/2/player2/id: missing");
}

TEST(Records, ListsKeepOrderSkipNonObjectsAndAcceptAnEmptyList) {
  // The bare 3 is dropped and reported by its index in the reply, /items/1. The opponent after it
  // is entry 2 of the reply but index 1 of the result, so places in leftOut() are not positions in
  // the list taken.
  auto opponents = api::decodeOpponents(
      R"({"items":[{"id":9,"name":"Bo","image":"uploads/x.jpg","opentorandom":"1"},3,
                   {"id":"10","opentorandom":0}]})");
  ASSERT_TRUE(opponents);
  ASSERT_EQ(opponents->size(), 2u);
  EXPECT_EQ((*opponents)[0].id, "9");
  EXPECT_EQ((*opponents)[0].opentorandom, 1);
  EXPECT_EQ((*opponents)[1].id, "10");
  EXPECT_EQ((*opponents)[1].opentorandom, 0);
  EXPECT_EQ(opponents.leftOut(), (std::vector<Refusal>{{Rule::WrongType, "/items/1"}}));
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
  // The number 3 becomes a text, the form in which the menu rows take a status.
  EXPECT_EQ(s.status, "3");
  EXPECT_EQ(s.player1_id, "7");
  EXPECT_EQ(s.player1.name, "Al");
  EXPECT_EQ(s.player2.id, "9");
  EXPECT_EQ(s.player2.image, "");
  EXPECT_EQ(s.category.name, "Movie stars");
}

// A topic's place is its group's and its own.
TEST(Records, CategoriesFlattenGroupsInOrder) {
  // The topics of both groups end up in one list: 1, 2 and 23. The "x" is not a group and is left
  // out at /items/1, while topic 24 has no name and is left out at /items/2/1, the second place in
  // the third entry.
  auto c = api::decodeCategories(
      R"({"items":[[{"id":1,"name":"A"},{"id":"2","name":"B"}],"x",[{"id":23,"name":"C"},{"id":24}]]})");
  ASSERT_TRUE(c);
  ASSERT_EQ(c->size(), 3u);
  EXPECT_EQ((*c)[1].id, "2");
  EXPECT_EQ((*c)[2].id, "23");
  EXPECT_EQ(c.leftOut(), (std::vector<Refusal>{{Rule::WrongType, "/items/1"},
                                               {Rule::Missing, "/items/2/1/name"}}));
}

TEST(Records, ErrorGatedRepliesNeedErrorFalse) {
  const std::string items = R"("items":{"item_id":5,"value":"2"})";
  // Shows that the items themselves are good, so the refusals below come from error.
  EXPECT_TRUE(api::decodeInventoryUpdate("{\"error\":false," + items + "}"));
  // The JSON value false is the one that passes. The text "false" and the number 0 are refused
  // like true, and null counts as if the field were missing.
  const struct {
    const char* error;
    Rule rule;
  } errors[] = {{"true", Rule::ErrorNotFalse},
                {"0", Rule::ErrorNotFalse},
                {"\"0\"", Rule::ErrorNotFalse},
                {"\"false\"", Rule::ErrorNotFalse},
                {"null", Rule::Missing}};
  for (const auto& [error, rule] : errors) {
    SCOPED_TRACE(error);
    const Refusal expected{rule, "/error"};
    EXPECT_EQ(api::decodeInventoryUpdate("{\"error\":" + std::string(error) + "," + items + "}")
                  .refusal(),
              expected);
    // The same gate applies to a drawing to guess, whose items and answer are otherwise good.
    EXPECT_EQ(
        api::decodeGuessContent(
            std::string(R"({"items":[{"id":44,"link":"l"}],"answer":[{"value":"Ada"}],"error":)") +
            error + "}")
            .refusal(),
        expected);
  }
  EXPECT_EQ(api::decodeInventoryUpdate("{" + items + "}").refusal(),
            (Refusal{Rule::Missing, "/error"}));
  auto u = api::decodeInventoryUpdate("{\"error\":false," + items + "}");
  EXPECT_EQ(u->item_id, "5");
  EXPECT_EQ(u->value, "2");

  auto p = api::decodePurchases(R"({"error":false,"items":[{"item_id":"7"},{"item_id":23}]})");
  ASSERT_TRUE(p);
  EXPECT_EQ((*p)[0].item_id, 7);
  EXPECT_EQ((*p)[1].item_id, 23);
  EXPECT_EQ(api::decodePurchases(R"({"error":true,"items":[]})").refusal(),
            (Refusal{Rule::ErrorNotFalse, "/error"}));
}

TEST(Records, GuessContentTakesTheFirstDrawingAndAnswer) {
  auto g = api::decodeGuessContent(
      R"({"error":false,"items":[{"id":44,"link":"uploads/c/z/drawing.jpg"},{"id":45}],
          "answer":[{"value":"Ada Lovelace"}]})");
  ASSERT_TRUE(g);
  EXPECT_EQ(g->id, "44");
  EXPECT_EQ(g->link, "uploads/c/z/drawing.jpg");
  EXPECT_EQ(g->answer, "Ada Lovelace");
  // An empty list lacks its first entry, so the place named is /items/0 and not /items.
  EXPECT_EQ(api::decodeGuessContent(R"({"error":false,"items":[],"answer":[]})").refusal(),
            (Refusal{Rule::Missing, "/items/0"}));
}

TEST(Records, SmallReplies) {
  // The amount may come as a text or a number, and this reply needs no error field.
  EXPECT_EQ(api::decodeCoins(R"({"coins":"120"})"), 120);
  EXPECT_EQ(api::decodeCoins(R"({"coins":120})"), 120);
  EXPECT_EQ(api::decodeCoins(R"({"error":false})").refusal(), (Refusal{Rule::Missing, "/coins"}));
  EXPECT_EQ(api::decodeUploadLink(R"({"items":{"link":"uploads/c/a/drawing.jpg"}})"),
            "uploads/c/a/drawing.jpg");
  // Here items must be one object; a list is refused even though its entry holds a link.
  EXPECT_EQ(api::decodeUploadLink(R"({"items":[{"link":"x"}]})").refusal(),
            (Refusal{Rule::WrongType, "/items"}));
  // The name comes from the nested item, and the value is kept as a text even when sent as the
  // number 1.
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
// number, in a reply that says `error` false, is taken; each other one names the rule it broke.
TEST(Records, PlayerLookupRefusesARecordTheSignInCannotKeep) {
  // The image and the device token are empty here, which the lookup accepts for them but not for
  // an id.
  const json good = {{"id", "7"},          {"fbid", "1001"},  {"termsagreed", 1},  {"image", ""},
                     {"installid", "i-7"}, {"blobid", "b-7"}, {"devicetoken", ""}, {"platform", 1}};
  // Wraps a record in a reply whose error is false unless a case passes another value; nullptr
  // gives a JSON null.
  auto reply = [](const json& record, const json& error = false) {
    return json{{"error", error}, {"items", record}}.dump();
  };
  // If the good record were refused, the refusals below would prove nothing, so the test stops
  // here.
  ASSERT_TRUE(api::decodePlayer(reply(good)));

  for (const json& error : {json(true), json("false"), json(0)})
    EXPECT_EQ(api::decodePlayer(reply(good, error)).refusal(),
              (Refusal{Rule::ErrorNotFalse, "/error"}))
        << error;
  EXPECT_EQ(api::decodePlayer(reply(good, nullptr)).refusal(), (Refusal{Rule::Missing, "/error"}));
  EXPECT_EQ(api::decodePlayer(json{{"items", good}}.dump()).refusal(),
            (Refusal{Rule::Missing, "/error"}));

  // Values that an id may not have; kMaxIdLength + 1 lies just past the limit. Line breaks matter
  // because blobid is among the headers sent after sign-in, where a line break would end the
  // header.
  const struct {
    json value;
    Rule rule;
  } badIds[] = {
      {nullptr, Rule::Missing},
      {"", Rule::Empty},
      {json::array({1, 2}), Rule::WrongType},
      {json::object({{"a", 1}}), Rule::WrongType},
      {true, Rule::WrongType},
      {1.5, Rule::WrongType},
      {"a\r\nX-Injected: 1", Rule::ControlCharacter},
      {std::string(api::kMaxIdLength + 1, '7'), Rule::TooLong},
  };
  for (const char* key : {"id", "fbid", "installid", "blobid"}) {
    const Refusal missing{Rule::Missing, std::string("/items/") + key};
    json without = good;
    // A key left out and one set to null, the first row of the table above, must give the same
    // rule and place.
    without.erase(key);
    EXPECT_EQ(api::decodePlayer(reply(without)).refusal(), missing) << key << " missing";
    for (const auto& bad : badIds) {
      json record = good;
      record[key] = bad.value;
      auto decoded = api::decodePlayer(reply(record));
      EXPECT_EQ(decoded.refusal(), (Refusal{bad.rule, missing.at}))
          << key << " = " << bad.value.dump().substr(0, 40) << ": " << why(decoded);
    }
  }
  // Fields the sign-in can do without may be left out or null, but not be of another type.
  for (const char* key : {"termsagreed", "image", "devicetoken", "platform"}) {
    json record = good;
    record[key] = nullptr;
    EXPECT_TRUE(api::decodePlayer(reply(record))) << key << " null";
    record.erase(key);
    EXPECT_TRUE(api::decodePlayer(reply(record))) << key << " missing";
    // These three are wrong for texts and numbers alike, so one list fits all four fields.
    // Assigning to record[key] puts the erased key back.
    for (const json& bad : {json::array({1}), json::object(), json(true)}) {
      record[key] = bad;
      EXPECT_EQ(api::decodePlayer(reply(record)).refusal(),
                (Refusal{Rule::WrongType, std::string("/items/") + key}))
          << key << " = " << bad.dump();
    }
  }
  // The number 1e300 is whole, so it fails for its size and not for its form, unlike 2.5 and
  // "yes".
  const struct {
    json value;
    Rule rule;
  } badNumbers[] = {{"yes", Rule::NotANumber}, {2.5, Rule::NotANumber}, {1e300, Rule::OutOfRange}};
  for (const auto& bad : badNumbers) {
    json record = good;
    record["termsagreed"] = bad.value;
    EXPECT_EQ(api::decodePlayer(reply(record)).refusal(), (Refusal{bad.rule, "/items/termsagreed"}))
        << bad.value;
  }

  // Deep and huge replies are refused before they are parsed.
  json withDeep = good;
  // This mark is replaced in the finished text by 100,000 nested arrays, so the test itself
  // doesn't have to build or dump a value that deep.
  withDeep["extra"] = "DEEP";
  std::string deepReply = reply(withDeep);
  deepReply.replace(deepReply.find("\"DEEP\""), 6, deep(100000));
  EXPECT_EQ(api::decodePlayer(deepReply).refusal(), (Refusal{Rule::NotAnObject, ""}));
  json withHuge = good;
  // Five mebibytes in an added field, with the rest of the record good, so the size alone is left
  // to refuse it. The place is empty because the reply is refused as a whole.
  withHuge["extra"] = std::string(5 * 1024 * 1024, 'x');
  EXPECT_EQ(api::decodePlayer(reply(withHuge)).refusal(), (Refusal{Rule::NotAnObject, ""}));
}

TEST(Records, NumbersOutOfRangeOrNotWholeAreNotNumbers) {
  // The value of d is 2 to the power of 64 less 1, too large for a signed 64-bit number. A text
  // must be a number to its end, so "12x" gives nothing instead of 12. A fraction of zero is still
  // whole, so 2.0 is read as 2.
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

// Amounts are counts from 0 to kMaxCount, read as wide as they come and refused beyond: an int
// holds any count with a pack added or a price taken away.
TEST(Records, AmountsAreCountsWithinRange) {
  // The suffix in 25LL makes the sum in long long, so the check itself can't overflow an int.
  static_assert(api::kMaxCount + 25LL <= std::numeric_limits<int>::max());
  // A taken count has the default rule, written {}, so both outcomes can be compared. The limit
  // 1,000,000,000 is taken and the next number refused. 2147483657 is ten past the largest 32-bit
  // int, and the row of nines fits no 64-bit type, yet both must give OutOfRange: an amount that
  // is too large is told apart from a text that is no number. A negative amount is out of range as
  // well.
  const struct {
    const char* text;
    std::optional<int> count;
    Rule rule;
  } cases[] = {
      {"0", 0, {}},
      {"150", 150, {}},
      {"1000000000", api::kMaxCount, {}},
      {"1000000001", std::nullopt, Rule::OutOfRange},
      {"2147483647", std::nullopt, Rule::OutOfRange},
      {"2147483657", std::nullopt, Rule::OutOfRange},
      {"99999999999999999999999", std::nullopt, Rule::OutOfRange},
      {"-1", std::nullopt, Rule::OutOfRange},
      {"12 bombs", std::nullopt, Rule::NotANumber},
      {"", std::nullopt, Rule::NotANumber},
      {"1.5", std::nullopt, Rule::NotANumber},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto count = api::countOf(c.text);
    EXPECT_EQ(count.optional(), c.count);
    EXPECT_EQ(count.refusal().rule, c.rule);
    // The same text inside an inventory reply: it is checked as a count but handed on as a text,
    // where decodeCoins below gives the number.
    auto update = api::decodeInventoryUpdate(
        json{{"error", false}, {"items", {{"item_id", "5"}, {"value", c.text}}}}.dump());
    if (c.count) {
      EXPECT_EQ(update->value, c.text);
    } else {
      EXPECT_EQ(update.refusal(), (Refusal{c.rule, "/items/value"}));
    }
    auto coins = api::decodeCoins(json{{"coins", c.text}}.dump());
    EXPECT_EQ(coins.optional(), c.count);
    if (!c.count) {
      EXPECT_EQ(coins.refusal(), (Refusal{c.rule, "/coins"}));
    }
  }
  // As JSON numbers too.
  EXPECT_EQ(api::decodeCoins(R"({"coins":2147483647})").refusal(),
            (Refusal{Rule::OutOfRange, "/coins"}));
  // For this number numberField gives nothing, but an amount must still be reported as out of
  // range.
  EXPECT_EQ(api::decodeCoins(R"({"coins":18446744073709551615})").refusal(),
            (Refusal{Rule::OutOfRange, "/coins"}));
  EXPECT_EQ(api::decodeCoins(R"({"coins":[5]})").refusal(), (Refusal{Rule::WrongType, "/coins"}));
}

// In a list, each entry without what its screen needs is left out, saying why, and the rest are
// kept; a reply that is not a list of them, or says `error` true, is refused whole.
TEST(Records, ListsLeaveOutBadEntriesSayingWhyAndRefuseBadReplies) {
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
  const json purchase = json::parse(R"({"item_id":23,"cost":"500"})");

  // A change to one field of the good record, and the rule that leaves the entry out (none: it
  // is kept). The rule is broken where the change was made.
  struct Change {
    const char* path;  // a JSON pointer into the record
    json value;        // null: the field is removed
    std::optional<Rule> refused;
  };
  // One table for each kind of list. The good record is held by reference, so the records above
  // must stay in scope while the tables are used, and decode goes through counted() because the
  // decoders return different types.
  const struct {
    const char* kind;
    const json& good;
    std::function<api::Decoded<std::size_t>(const std::string&)> decode;  // the entries taken
    // The changes mark where strictness ends: an id may be the number 9 but not 9.5, a gallery
    // entry may lack its question but not have a text in its place, and an inventory item with an
    // unknown name is kept. A player's name may be missing, yet an array in its place still leaves
    // the entry out.
    std::vector<Change> changes;
  } tables[] = {
      {"session",
       session,
       [](const std::string& b) { return counted(api::decodeSessions(b)); },
       {{"/id", nullptr, Rule::Missing},
        {"/id", "", Rule::Empty},
        {"/status", "9", {}},  // the menu has a row for a state it does not know
        {"/status", nullptr, Rule::Missing},
        {"/status", 3, {}},
        {"/status", json::array({3}), Rule::WrongType},
        {"/player1_id", json::object(), Rule::WrongType},
        {"/player1_id", "7\n", Rule::ControlCharacter},
        {"/player2", nullptr, Rule::Missing},
        {"/player2", "9", Rule::WrongType},
        {"/player2/id", nullptr, Rule::Missing},
        {"/player2/id", std::string(api::kMaxIdLength + 1, '9'), Rule::TooLong},
        {"/player2/name", nullptr, {}},
        {"/player2/name", json::array({"Bo"}), Rule::WrongType},
        {"/player2/name", std::string(200000, 'B'), {}},
        {"/category", nullptr, Rule::Missing},
        {"/category/id", nullptr, Rule::Missing}}},
      {"opponent",
       opponent,
       [](const std::string& b) { return counted(api::decodeOpponents(b)); },
       {{"/id", nullptr, Rule::Missing},
        {"/id", 9, {}},
        {"/id", 9.5, Rule::WrongType},
        {"/name", nullptr, {}},
        {"/image", json::object(), Rule::WrongType},
        {"/opentorandom", "many", {}}}},  // any value but 1 gives the other seats
      {"question",
       question,
       [](const std::string& b) { return counted(api::decodeQuestions(b)); },
       {{"/id", nullptr, Rule::Missing},
        {"/value", nullptr, Rule::Missing},
        {"/value", "", Rule::Empty},
        {"/value", json::array(), Rule::WrongType},
        {"/value", std::string(api::kMaxCelebrityLength + 1, 'A'), Rule::TooLong}}},
      {"content item",
       content,
       [](const std::string& b) { return counted(api::decodeGallery(b)); },
       {{"/id", nullptr, Rule::Missing},
        {"/link", nullptr, Rule::Missing},
        {"/link", "", Rule::Empty},
        {"/question", nullptr, {}},
        {"/question", "Ada", Rule::WrongType},
        {"/question/value", 5, {}},
        {"/question/value", json::object(), Rule::WrongType},
        {"/guessed", json::array(), Rule::WrongType},
        {"/guessed", "yes", Rule::NotANumber}}},
      {"inventory entry",
       entry,
       [](const std::string& b) { return counted(api::decodeInventory(b)); },
       {{"/item", nullptr, Rule::Missing},
        {"/item", "coins", Rule::WrongType},
        {"/item/name", nullptr, Rule::Missing},
        {"/value", nullptr, Rule::Missing},
        {"/value", 120, {}},
        {"/value", json::object(), Rule::WrongType},
        {"/value", "120 coins", Rule::NotANumber},
        {"/value", "2147483647", Rule::OutOfRange},
        {"/value", -1, Rule::OutOfRange},
        {"/item/name", "hats", {}}}},  // passed over by the screens, whatever its value
      {"purchase",
       purchase,
       [](const std::string& b) { return counted(api::decodePurchases(b)); },
       {{"/item_id", nullptr, Rule::Missing},
        {"/item_id", "23", {}},
        {"/item_id", 1.5, Rule::NotANumber},
        {"/item_id", json::array({23}), Rule::WrongType},
        {"/cost", nullptr, {}}}},
  };
  for (const auto& table : tables) {
    SCOPED_TRACE(table.kind);
    // The list is sent with error false, which the six decoders accept whether or not they need
    // the field.
    auto list = [](const json& items) { return json{{"error", false}, {"items", items}}.dump(); };
    EXPECT_EQ(table.decode(list(json::array({table.good}))), 1u);
    for (const auto& change : table.changes) {
      SCOPED_TRACE(std::string(change.path) + " = " + change.value.dump().substr(0, 40));
      json record = table.good;
      // The same path finds the field to change and, behind /items/1, names the place expected in
      // the refusal.
      const json::json_pointer at(change.path);
      // A null in the table removes the field: for /player2/id the parent is /player2 and the key
      // erased is id.
      if (change.value.is_null())
        record.at(at.parent_pointer()).erase(at.back());
      else
        record[at] = change.value;
      // Between two good entries, which stay whatever becomes of the changed one.
      auto taken = table.decode(list(json::array({table.good, record, table.good})));
      // A bad entry must not cost the reply its good ones, so the list as a whole is still taken.
      ASSERT_TRUE(taken);
      EXPECT_EQ(*taken, change.refused ? 2u : 3u);
      if (change.refused) {
        EXPECT_EQ(taken.leftOut(),
                  (std::vector<Refusal>{{*change.refused, std::string("/items/1") + change.path}}));
      } else {
        // The message is built only when the check fails, which is when leftOut() has a front to
        // read.
        EXPECT_TRUE(taken.leftOut().empty()) << taken.leftOut().front().text();
      }
    }
  }

  const std::string good = json::array({session}).dump();
  // A session list may leave error out, but an error that is there must be false: true and "no"
  // both refuse the good list behind them. Nesting is judged for the whole reply: 70 levels in one
  // entry refuse the good session beside it too, where another kind of bad entry would just be
  // left out.
  const struct {
    std::string reply;
    Refusal refusal;
  } bad[] = {
      {R"({"error":true,"items":)" + good + "}", {Rule::ErrorNotFalse, "/error"}},
      {R"({"error":"no","items":)" + good + "}", {Rule::ErrorNotFalse, "/error"}},
      {R"({"items":{"id":"5"}})", {Rule::WrongType, "/items"}},
      {R"({"items":)" + deep(100000) + "}", {Rule::NotAnObject, ""}},
      {R"({"items":[)" + session.dump() + "," + deep(70) + "]}", {Rule::NotAnObject, ""}},
  };
  for (const auto& [reply, refusal] : bad)
    EXPECT_EQ(api::decodeSessions(reply).refusal(), refusal) << reply.substr(0, 60);
  EXPECT_TRUE(api::decodeSessions(R"({"items":)" + good + "}")) << "error may be left out";
}

// A list that has entries of which none reads is a broken reply, not an empty list: a screen
// keeps what it showed. For an opponent search it means nobody to play with.
TEST(Records, AListOfWhichNothingReadsIsRefused) {
  // Neither entry has what a session, a question, a drawing or an inventory entry needs, so one
  // text serves several decoders.
  const std::string bad = R"({"error":false,"items":[{"id":1.5,"name":1.5},{"id":[1]}]})";
  const Refusal noneRead{Rule::NoneRead, "/items"};
  auto sessions = api::decodeSessions(bad);
  EXPECT_EQ(sessions.refusal(), noneRead);
  // The list is refused as a whole, yet the reason for each entry is still kept.
  EXPECT_EQ(sessions.leftOut(), (std::vector<Refusal>{{Rule::WrongType, "/items/0/id"},
                                                      {Rule::WrongType, "/items/1/id"}}));
  EXPECT_EQ(api::decodeQuestions(bad).refusal(), noneRead);
  EXPECT_EQ(api::decodeGallery(bad).refusal(), noneRead);
  EXPECT_EQ(api::decodeInventory(bad).refusal(), noneRead);
  EXPECT_EQ(api::decodePurchases(R"({"error":false,"items":[{"item_id":1.5}]})").refusal(),
            noneRead);
  // A group that yields no topic is treated like an entry that is not a group, tested next: there
  // was something to read and nothing was.
  EXPECT_EQ(api::decodeCategories(R"({"items":[[{"id":1.5,"name":"A"}]]})").refusal(), noneRead);
  EXPECT_EQ(api::decodeCategories(R"({"items":["not a group"]})").refusal(), noneRead);
  // The opponent search differs: the same entries give an empty list, and that list is taken.
  auto nobody = api::decodeOpponents(bad);
  ASSERT_TRUE(nobody);
  EXPECT_TRUE(nobody->empty());
  // Empty lists are answers.
  EXPECT_TRUE(api::decodeSessions(R"({"items":[]})"));
  EXPECT_TRUE(api::decodeCategories(R"({"items":[[],[]]})"));
}

// A list reply gives at most kMostListed entries, the first ones; what is left out says so once.
TEST(Records, ListsAreCutAtTheMostTheGameLists) {
  // The topics are split over two groups to show that the limit runs across groups and isn't
  // counted anew in each.
  json sessions = json::array(), topics = json::array({json::array(), json::array()});
  // Five entries over the limit, with ids equal to their index, so the last id kept tells which
  // ones were dropped.
  for (std::size_t i = 0; i < api::kMostListed + 5; ++i) {
    sessions.push_back({{"id", std::to_string(i)},
                        {"status", "1"},
                        {"player1_id", "1"},
                        {"player2_id", "2"},
                        {"player1", {{"id", "1"}}},
                        {"player2", {{"id", "2"}}},
                        {"category", {{"id", "1"}}}});
    // The first 600 topics fill group 0 and the rest go to group 1. kMostListed must be at least
    // 600 for the cut to fall in the second group, and for the subtraction below not to wrap.
    topics[i < 600 ? 0 : 1].push_back({{"id", std::to_string(i)}, {"name", "T"}});
  }
  auto listed = api::decodeSessions(json{{"items", sessions}}.dump());
  ASSERT_TRUE(listed);
  EXPECT_EQ(listed->size(), api::kMostListed);
  EXPECT_EQ(listed->back().id, std::to_string(api::kMostListed - 1));
  // One TooMany, at the first entry beyond the limit, stands for the five dropped.
  EXPECT_EQ(listed.leftOut(),
            (std::vector<Refusal>{{Rule::TooMany, "/items/" + std::to_string(api::kMostListed)}}));
  auto flattened = api::decodeCategories(json{{"items", topics}}.dump());
  ASSERT_TRUE(flattened);
  EXPECT_EQ(flattened->size(), api::kMostListed);
  // Places count within the group: the topic with index kMostListed is entry kMostListed - 600 of
  // group 1.
  EXPECT_EQ(flattened.leftOut(),
            (std::vector<Refusal>{
                {Rule::TooMany, "/items/1/" + std::to_string(api::kMostListed - 600)}}));
}

// A celebrity's name longer than any board can hold: such a question is left out, but such a
// drawing to guess still comes, so that its turn can be passed.
TEST(Records, ACelebrityNameTooLongForTheBoardIsNeverOfferedToDrawButCanBeGuessed) {
  const std::string longest(api::kMaxCelebrityLength, 'A');
  const std::string tooLong(api::kMaxCelebrityLength + 1, 'A');
  auto questions = [](const std::string& name) {
    // The question for Ada is good in both calls, so the list still reads when the first one is
    // dropped and isn't refused as NoneRead.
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
    // The name arrives whole, not cut to the limit.
    EXPECT_EQ(taken->answer, name);
  }
}

TEST(Records, SingleRecordsNeedTheirFields) {
  // Three tables of this unnamed type, one for each decoder looped over below. The place names the
  // part that breaks the rule, as deep as it lies: a missing answer list is /answer, a first
  // answer of the wrong type /answer/0, and an empty name in it /answer/0/value. A link must be a
  // text, so the number 5 is refused, while an id may be a number such as 44.
  const struct {
    const char* reply;
    Refusal refusal;
  } updates[] = {{R"({"error":false,"items":{"value":"2"}})", {Rule::Missing, "/items/item_id"}},
                 {R"({"error":false,"items":{"item_id":[5],"value":"2"}})",
                  {Rule::WrongType, "/items/item_id"}},
                 {R"({"error":false,"items":{"item_id":5}})", {Rule::Missing, "/items/value"}}},
    contents[] = {{R"({"error":false,"items":[{"link":"l"}],"answer":[{"value":"Ada"}]})",
                   {Rule::Missing, "/items/0/id"}},
                  {R"({"error":false,"items":[{"id":44}],"answer":[{"value":"Ada"}]})",
                   {Rule::Missing, "/items/0/link"}},
                  {R"({"error":false,"items":[{"id":44,"link":"l"}],"answer":[{"value":""}]})",
                   {Rule::Empty, "/answer/0/value"}},
                  {R"({"error":false,"items":[{"id":44,"link":"l"}],"answer":["Ada"]})",
                   {Rule::WrongType, "/answer/0"}},
                  {R"({"error":false,"items":[{"id":44,"link":"l"}]})",
                   {Rule::Missing, "/answer"}}},
    links[] = {
        {R"({"items":{"link":""}})", {Rule::Empty, "/items/link"}},
        {R"({"items":{"link":["x"]}})", {Rule::WrongType, "/items/link"}},
        {R"({"items":{"link":5}})", {Rule::WrongType, "/items/link"}},
        {R"({"items":{}})", {Rule::Missing, "/items/link"}},
        {R"({"error":true,"items":{"link":"uploads/x.jpg"}})", {Rule::ErrorNotFalse, "/error"}}};
  for (const auto& c : updates)
    EXPECT_EQ(api::decodeInventoryUpdate(c.reply).refusal(), c.refusal) << c.reply;
  for (const auto& c : contents)
    EXPECT_EQ(api::decodeGuessContent(c.reply).refusal(), c.refusal) << c.reply;
  // An upload reply may leave error out, but with error true even a good link is refused; the
  // coins reply below keeps the same rule.
  for (const auto& c : links)
    EXPECT_EQ(api::decodeUploadLink(c.reply).refusal(), c.refusal) << c.reply;
  EXPECT_EQ(api::decodeCoins(R"({"error":true,"coins":"120"})").refusal(),
            (Refusal{Rule::ErrorNotFalse, "/error"}));
}

}  // namespace
