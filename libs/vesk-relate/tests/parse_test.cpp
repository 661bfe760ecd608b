// Reading relation replies: what is kept, what each counter counts, and cut-off replies.

#include "vesk_relate/hosted/parse.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "vesk_relate/hosted/hosted.h"
#include "vesk_relate/hosted/reply_json.h"

namespace vesk_relate::hosted {
namespace {

constexpr double kMin = 0.8;

// What the model writes after the prefill, with the prefill put back as extraction does.
std::string continued(std::string_view reply) { return glue_prefill(reply, kRelationPrefill, "entities"); }

Entity entity(std::string label, std::string kind, double confidence = 0.9, Lifecycle lifecycle = Lifecycle::Open) {
  return {std::move(label), std::move(kind), lifecycle, confidence};
}

Relation relation(std::string src, std::string dst, std::string verb, double confidence = 0.9) {
  return {std::move(src), std::move(dst), std::move(verb), std::nullopt, "", "", confidence};
}

TEST(ParseRelations, EachElementIsKeptOrCountedOnce) {
  const std::string reply = R"({"relations":[
    {"src":" Alice ","dst":"Project X","relation":" Works On ","src_type":" Person ","dst_type":"PROJECT","confidence":0.95},
    {"src":"API","dst":"api","relation":"mentions","confidence":1},
    {"src":"API","dst":"API","relation":"mentions","confidence":1},
    {"src":"  ","dst":"b","relation":"mentions","confidence":1},
    {"src":"a","dst":"b","relation":"owns","confidence":0.8},
    {"src":"a","dst":"b","relation":"owns","confidence":0.79},
    {"src":"a","dst":"b","relation":"owns","confidence":"0.99"},
    {"src":"a","dst":"b","relation":"owns"},
    {"src":"a","dst":"b","relation":" Owned By ","src_type":7,"confidence":0.9},
    {"src":"a","dst":"b","relation":5,"confidence":0.9},
    {"src":"a","relation":"owns","confidence":0.9},
    "a string",
    [1, 2]
  ]})";
  const auto [relations, drops] = parse_relations_counted(reply, kMin);

  Relation first = relation("Alice", "Project X", "works_on", 0.95);
  first.src_type = "person";
  first.dst_type = "project";
  Relation other = relation("a", "b", "other", 0.9);
  other.relation_text = "Owned By";
  const std::vector<Relation> expected = {
      first,
      relation("API", "api", "mentions", 1),  // different case: not degenerate
      relation("a", "b", "owns", 0.8),        // the minimum itself is accepted
      other,
  };
  EXPECT_EQ(relations, expected);
  EXPECT_EQ(drops, (ParseDrops{.relations_seen = 13,
                               .relations_malformed = 4,
                               .relations_degenerate = 2,
                               .relations_below_confidence = 3}));
}

TEST(ParseRelations, NoReadableObjectOrNoArrayCountsNothing) {
  for (const std::string reply : {"", "nothing here", R"({"entities":[]})", R"({"relations":{"src":"a"}})", "{ broken"}) {
    const auto [relations, drops] = parse_relations_counted(reply, kMin);
    EXPECT_TRUE(relations.empty()) << reply;
    EXPECT_EQ(drops, ParseDrops{}) << reply;
  }
}

TEST(ParseEntities, EachElementIsKeptOrCountedOnce) {
  const std::string label200(200, 'x');
  const std::string label201(201, 'x');
  std::string label200_wide;  // 200 characters of two bytes each
  for (int i = 0; i < 200; ++i) label200_wide += "\u00e9";
  const std::string reply = R"({"entities":[
    {"label":"  Ship v2 ","kind":" Task ","lifecycle":" Resolved ","confidence":0.9},
    {"label":"Bob","kind":"person","confidence":0.8},
    {"label":"Q","kind":"open_question","lifecycle":"REOPENED","confidence":0.85},
    {"label":"Z","kind":"task","lifecycle":"done","confidence":0.85},
    {"label":"Y","kind":"task","lifecycle":3,"confidence":0.85},
    {"label":")" + label200 + R"(","kind":"file","confidence":0.9},
    {"label":")" + label200_wide + R"(","kind":"file","confidence":0.9},
    {"label":" )" + label201 + R"( ","kind":"file","confidence":0.1},
    {"label":"   ","kind":"task","confidence":0.9},
    {"label":"low","kind":"task","confidence":0.79},
    {"label":"no confidence","kind":"task"},
    {"label":"no kind","confidence":0.9},
    {"label":7,"kind":"task","confidence":0.9},
    null
  ]})";
  const auto [extraction, drops] = parse_extraction(reply, kMin);
  const std::vector<Entity> expected = {
      entity("Ship v2", "task", 0.9, Lifecycle::Resolved),
      entity("Bob", "person", 0.8),
      entity("Q", "open_question", 0.85, Lifecycle::Reopened),
      entity("Z", "task", 0.85),
      entity("Y", "task", 0.85),
      entity(label200, "file"),
      entity(label200_wide, "file"),
  };
  EXPECT_EQ(extraction.entities, expected);
  EXPECT_TRUE(extraction.relations.empty());
  // A label of 201 characters is too long whatever its confidence, not rejected.
  EXPECT_EQ(drops, (ParseDrops{.entities_seen = 14, .entities_rejected = 6, .entities_too_long = 1}));
}

TEST(ParseExtraction, CutOffRepliesAreMended) {
  struct Case {
    const char* name;
    std::string reply;  // as the model continues after the prefill
    std::vector<std::string> labels;
    std::vector<std::string> relation_srcs;
  };
  const std::vector<Case> cases = {
      {"one entity, one relation, a second relation cut off",
       R"({"label":"A","kind":"task","confidence":0.9}],"relations":[{"src":"A","dst":"B","relation":"owns","confidence":0.9},{"src":"C","dst)",
       {"A"},
       {"A"}},
      {"cut off inside the second entity", R"({"label":"A","kind":"task","confidence":0.9},{"label":"B","ki)", {"A"}, {}},
      {"two entities, one relation, a second relation cut off: the repair cuts after the first entity",
       R"({"label":"A","kind":"task","confidence":0.9},{"label":"B","kind":"task","confidence":0.9}],"relations":[{"src":"A","dst":"B","relation":"owns","confidence":0.9},{"src":"C)",
       {"A"},
       {}},
      {"complete", R"({"label":"A","kind":"task","confidence":0.9}],"relations":[]})", {"A"}, {}},
      {"the model repeats the opening itself", R"(  {"entities":[{"label":"A","kind":"task","confidence":0.9}]})", {"A"}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto [extraction, drops] = parse_extraction(continued(c.reply), kMin);
    std::vector<std::string> labels, srcs;
    for (const auto& e : extraction.entities) labels.push_back(e.label);
    for (const auto& r : extraction.relations) srcs.push_back(r.src);
    EXPECT_EQ(labels, c.labels);
    EXPECT_EQ(srcs, c.relation_srcs);
  }
}

TEST(ParseExtraction, AnUnreadableReplyIsEmptyWithAllCountersZero) {
  for (const std::string reply : {"", "I cannot help with that.", "{\"entities\":[{\"label\":\"a\"]]]]}",
                                  // Out of range before and after the repair.
                                  R"({"entities":[{"label":"a","kind":"task","confidence":17e671}]})"}) {
    const auto [extraction, drops] = parse_extraction(reply, kMin);
    EXPECT_EQ(extraction, Extraction{}) << reply;
    EXPECT_EQ(drops, ParseDrops{}) << reply;
  }
}

}  // namespace
}  // namespace vesk_relate::hosted
