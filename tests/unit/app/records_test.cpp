#include "api/records.h"

#include <gtest/gtest.h>

namespace {

TEST(Records, PlayerLookupReadsItemsAsOneObjectWithIdsAsNumbersOrTexts) {
  for (const char* reply :
       {R"({"items":{"id":12,"fbid":1001,"termsagreed":1,"image":"","installid":"ID",
            "blobid":"b","devicetoken":"dt","platform":1}})",
        R"({"items":{"id":"12","fbid":"1001","termsagreed":"1","installid":"ID","blobid":"b",
            "devicetoken":"dt","platform":"1"}})"}) {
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

}  // namespace
