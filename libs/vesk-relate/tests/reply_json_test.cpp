// Putting the prefill back, finding the reply object and mending cut-off replies.

#include "vesk_relate/hosted/reply_json.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

namespace vesk_relate::hosted {
namespace {

constexpr std::string_view kPrefill = "{\"entities\":[";

TEST(GluePrefill, AReplyThatOpensTheObjectItselfIsKept) {
  struct Case {
    std::string reply;
    bool kept;
  };
  const std::vector<Case> cases = {
      {R"({"entities":[]})", true},
      {" \n{ \t\"entities\": []}", true},
      {"\u00a0{\u3000\"entities\":[]}", true},  // Unicode white space counts
      {R"({"label":"a"}],"relations":[]})", false},
      {R"("label":"a"}]})", false},
      {R"({"entity":[]})", false},       // another member name
      {R"({"entitiesX":[]})", false},    // the name must close
      {R"({entities:[]})", false},       // the name must be quoted
      {"", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reply);
    const std::string glued = glue_prefill(c.reply, kPrefill, "entities");
    EXPECT_EQ(glued, c.kept ? c.reply : std::string(kPrefill) + c.reply);
  }
  EXPECT_EQ(glue_prefill(R"({"claims":[]})", "{\"claims\":[", "claims"), R"({"claims":[]})");
}

TEST(Repair, CutsAfterTheLastCompleteItemAndCloses) {
  struct Case {
    std::string text;
    std::string repaired;
  };
  const std::vector<Case> cases = {
      // Balanced and without "},": unchanged.
      {R"({"a":[{"x":1}]})", R"({"a":[{"x":1}]})"},
      {"", ""},
      // More closers than openers: nothing is appended.
      {R"({"a":1}]]})", R"({"a":1}]]})"},
      // The reply object of an array cut off inside its third item ends after the second item.
      {R"({"a":[{"x":1},{"x":2})", R"({"a":[{"x":1}]})"},
      // Cut off inside its second item: ends after the first item, closed without cutting.
      {R"({"a":[{"x":1})", R"({"a":[{"x":1}]})"},
      // Brackets inside strings count too.
      {R"({"a":[{"x":"[["})", R"({"a":[{"x":"[["}]]]})"},
      // Square brackets are closed first, then braces: deeper nesting does not come out readable.
      {R"({"a":[{"b":[{"c":[{"d":1})", R"({"a":[{"b":[{"c":[{"d":1}]]]}}})"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(repair(c.text), c.repaired);
  }
}

TEST(JsonArray, ReadsTheObjectBetweenTheFirstAndLastBrace) {
  const auto array = json_array("Here you go: {\"claims\":[{\"text\":\"a\"}]} Hope that helps!", "claims");
  ASSERT_TRUE(array);
  EXPECT_EQ(*array, nlohmann::json::parse(R"([{"text":"a"}])"));
}

TEST(JsonArray, GivesNothingWithoutAnArrayOfThatName) {
  const std::vector<std::string> replies = {
      "no braces at all",
      "} before {",
      R"({"claims":{"text":"a"}})",
      R"({"other":[]})",
      R"(["claims"])",
      "{ this is not json }",
  };
  for (const auto& reply : replies) EXPECT_FALSE(json_array(reply, "claims")) << reply;
}

TEST(JsonArray, ReadsACutOffReplyAfterRepair) {
  // The reply stopped inside the third claim.
  const auto array = json_array(R"({"claims":[{"text":"a"},{"text":"b"},{"text":"c)", "claims");
  ASSERT_TRUE(array);
  EXPECT_EQ(*array, nlohmann::json::parse(R"([{"text":"a"}])"));
}

TEST(JsonArray, DeepNestingIsReadWithoutRecursion) {
  // A hostile reply within the size bound: a million nested arrays.
  const std::string deep = R"({"relations":)" + std::string(1'000'000, '[') + std::string(1'000'000, ']') + "}";
  const auto array = json_array(deep, "relations");
  ASSERT_TRUE(array);
  EXPECT_EQ(array->size(), 1u);
}

}  // namespace
}  // namespace vesk_relate::hosted
