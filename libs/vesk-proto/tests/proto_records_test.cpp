// The thirteen records carried inside replies: reading (defaults, required members, the array
// form), the exact written form, round trips and debug text.

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "proto_array_form.h"
#include "proto_read_record.h"
#include "proto_samples.h"
#include "vesk_proto/response.h"

namespace {

namespace proto = vesk_server::proto;
using proto_read_record::read;
using proto_read_record::write;

// A text that must fail with exactly this message.
struct RecordFails {
  std::string text;
  std::string message;
};

// Each text must fail, and its message must equal the expected one exactly. ASSERT stops the test
// at the first text that reads.
template <class R>
void expect_failures(const std::vector<RecordFails>& cases) {
  for (const RecordFails& c : cases) {
    auto r = read<R>(c.text);
    ASSERT_FALSE(r.has_value()) << c.text;
    EXPECT_EQ(r.error(), c.message) << c.text;
  }
}

// Each text must read, and the result must equal the expected record. When a text fails, the
// codec's message is shown next to it.
template <class R>
void expect_reads(const std::vector<std::pair<std::string, R>>& cases) {
  for (const auto& [text, expected] : cases) {
    auto r = read<R>(text);
    ASSERT_TRUE(r.has_value()) << text << " : " << r.error();
    EXPECT_EQ(*r, expected) << text;
  }
}

// The object form accepts members in any order, ignores unknown members such as "other", and fills
// absent trailing members with defaults. The array form reads with six values or with all nine.
TEST(ProtoRecords, RankedNodeReading) {
  using proto::RankedNode;
  expect_reads<RankedNode>({
      {R"({"node_id":1,"node_type":"file","label":"a.rs","score":2,"sources":3})",
       RankedNode{1, "file", "a.rs", 2.0, false, 3, false, 0, 0}},
      {R"({"sources":3,"label":"a.rs","node_type":"file","score":0.5,"node_id":1,"other":[1,{}]})",
       RankedNode{1, "file", "a.rs", 0.5, false, 3, false, 0, 0}},
      {R"([1,"file","a.rs",0.5,true,3])", RankedNode{1, "file", "a.rs", 0.5, true, 3, false, 0, 0}},
      {R"([1,"file","a.rs",0.5,true,3,true,9,4])", RankedNode{1, "file", "a.rs", 0.5, true, 3, true, 9, 4}},
  });
  // A repeated member is rejected. null is refused both for the required score and for the
  // defaulted matched_label. In the array form, too few values (five) and too many (ten) give two
  // different messages.
  expect_failures<RankedNode>({
      {R"({"node_id":1,"node_type":"file","label":"a","sources":3})", "missing field `score`"},
      {R"({"node_id":1,"node_type":"file","score":1.0})", "missing field `label`"},
      {R"({"node_id":1,"node_type":"file","label":"a","score":1,"sources":3,"label":"b"})", "duplicate field `label`"},
      {R"({"node_id":1,"node_type":"file","label":"a","score":1,"sources":-1})",
       "invalid value: integer `-1`, expected usize"},
      {R"({"node_id":1,"node_type":"file","label":"a","score":"1","sources":1})",
       R"(invalid type: string "1", expected f64)"},
      {R"({"node_id":1,"node_type":"file","label":"a","score":null,"sources":1})",
       "invalid type: unit value, expected f64"},
      {R"({"node_id":1,"node_type":"file","label":"a","score":1,"sources":1,"matched_label":null})",
       "invalid type: unit value, expected a boolean"},
      {R"([1,"file","a.rs",0.5,true])", "invalid length 5, expected struct RankedNode with 9 elements"},
      {R"([1,"file","a.rs",0.5,true,3,true,9,4,0])", "invalid length 10, expected 9 elements in sequence"},
      {R"("node")", R"(invalid type: string "node", expected struct RankedNode)"},
      {R"(7)", "invalid type: integer `7`, expected struct RankedNode"},
  });
}

// Negative frame ids read as they are, and null for an optional string means none. The array form
// needs all six values here, so five fails. A floating value is refused for an i64 even when it is
// whole.
TEST(ProtoRecords, SourceAndRelatedEdgeReading) {
  using proto::RelatedEdge;
  using proto::Source;
  expect_reads<Source>({
      {R"({"frame_id":-4,"observed_at_ms":5})", Source{-4, 5, {}, {}, {}, {}}},
      {R"({"frame_id":4,"observed_at_ms":5,"app_name":null,"context":"t"})", Source{4, 5, {}, {}, "t", {}}},
      {R"([4,5,"b",null,null,"u"])", Source{4, 5, "b", {}, {}, "u"}},
  });
  expect_failures<Source>({
      {R"({"frame_id":4})", "missing field `observed_at_ms`"},
      {R"([4,5,"b",null,null])", "invalid length 5, expected struct Source with 6 elements"},
      {R"([4,5])", "invalid length 2, expected struct Source with 6 elements"},
      {R"({"frame_id":4.0,"observed_at_ms":5})", "invalid type: floating point `4.0`, expected i64"},
  });

  // Shares the members common to every edge text, so that each case adds only `outgoing` and the
  // members it is testing.
  const std::string edge = R"("edge_id":1,"other_id":2,"other_label":"b","phrase":"owned by","sightings":-3,"last_seen_ms":0)";
  expect_reads<RelatedEdge>({
      {"{" + edge + R"(,"outgoing":true})", RelatedEdge{1, 2, "b", "owned by", true, -3, 0, {}, "", 0}},
      {"{" + edge + R"(,"outgoing":false,"extractor":"ax-tree","other_kind":"person","other_sources":4})",
       RelatedEdge{1, 2, "b", "owned by", false, -3, 0, "ax-tree", "person", 4}},
      {R"([1,2,"b","p",true,3,4])", RelatedEdge{1, 2, "b", "p", true, 3, 4, {}, "", 0}},
      {R"([1,2,"b","p",true,3,4,null,"repo"])", RelatedEdge{1, 2, "b", "p", true, 3, 4, {}, "repo", 0}},
  });
  // other_kind defaults to an empty string but does not accept null. A positional edge needs at
  // least seven values.
  expect_failures<RelatedEdge>({
      {"{" + edge + "}", "missing field `outgoing`"},
      {"{" + edge + R"(,"outgoing":true,"other_kind":null})", "invalid type: unit value, expected a string"},
      {R"([1,2,"b","p",true,3])", "invalid length 6, expected struct RelatedEdge with 10 elements"},
  });
}

// MergeProposal requires all nine values in both forms. TextLine requires all five values. In
// HeldBackItem, an explicit null for an optional member reads the same as leaving it out.
TEST(ProtoRecords, ProposalLineAndHeldBackReading) {
  using proto::HeldBackItem;
  using proto::MergeProposal;
  using proto::TextLine;
  expect_failures<MergeProposal>({
      {R"({"id":1,"node_type":"person","a_id":1,"b_id":2,"a_label":"a","a_sources":1,"b_label":"b","b_sources":1})",
       "missing field `method`"},
      {R"([1,"person",1,2,"a",1,"b",1])", "invalid length 8, expected struct MergeProposal with 9 elements"},
  });
  expect_reads<MergeProposal>({
      {R"([1,"person",1,2,"a",1,"b",-1,"exact_normalized"])",
       MergeProposal{1, "person", 1, 2, "a", 1, "b", -1, "exact_normalized"}},
  });
  // Ranges are the producer's business: a coordinate past 1 reads unchanged, an integer is a double.
  expect_reads<TextLine>({
      {R"({"text":"x","x":1.5,"y":-0.25,"w":7,"h":0})", TextLine{"x", 1.5, -0.25, 7.0, 0.0}},
      {R"(["x",0,0,1,1])", TextLine{"x", 0.0, 0.0, 1.0, 1.0}},
  });
  expect_failures<TextLine>({
      {R"({"text":"x","x":1,"y":1,"w":1})", "missing field `h`"},
      {R"(["x",0,0,1])", "invalid length 4, expected struct TextLine with 5 elements"},
  });
  expect_reads<HeldBackItem>({
      {R"({"node_id":1,"item_kind":"task","at_ms":2})", HeldBackItem{1, "task", {}, {}, {}, 2}},
      {R"({"node_id":1,"item_kind":"task","label":null,"confidence":null,"sources":null,"at_ms":2})",
       HeldBackItem{1, "task", {}, {}, {}, 2}},
      {R"([1,"blocker","l",1,3,2])", HeldBackItem{1, "blocker", "l", 1.0, 3, 2}},
  });
  expect_failures<HeldBackItem>({
      {R"({"node_id":1,"item_kind":"task"})", "missing field `at_ms`"},
      {R"([1,"blocker","l",0.5,3])", "invalid length 5, expected struct HeldBackItem with 6 elements"},
  });
}

// Covers the remaining records: required members, list members that refuse null, the alternatives
// nested as records, and the minimum positional lengths.
TEST(ProtoRecords, RecordsOfOtherReplies) {
  using proto::AnswerClaim;
  using proto::AnswerInterpretation;
  expect_reads<AnswerClaim>({
      {R"({"text":"t","frame_ids":[]})", AnswerClaim{"t", {}, {}}},
      {R"({"text":"t","frame_ids":[3,1],"alternatives":[["r","q",3]]})", AnswerClaim{"t", {3, 1}, {{"r", "q", 3}}}},
      {R"(["t",[1]])", AnswerClaim{"t", {1}, {}}},
  });
  expect_failures<AnswerClaim>({
      {R"({"text":"t"})", "missing field `frame_ids`"},
      {R"({"text":"t","frame_ids":[1],"alternatives":null})", "invalid type: unit value, expected a sequence"},
      {R"({"text":"t","frame_ids":[1.5]})", "invalid type: floating point `1.5`, expected i64"},
      {R"({"text":"t","frame_ids":[],"alternatives":[{"text":"r","frame_id":1}]})", "missing field `quote`"},
  });
  expect_failures<AnswerInterpretation>({
      {R"({"text":"r","frame_id":1})", "missing field `quote`"},
      {R"(["r","q"])", "invalid length 2, expected struct AnswerInterpretation with 3 elements"},
  });
  expect_failures<proto::CliStatus>({
      {R"({"name":"Codex","detected":true,"registered":false})", "missing field `command`"},
      {R"(["Codex",true,false])", "invalid length 3, expected struct CliStatus with 4 elements"},
      {R"("Codex")", R"(invalid type: string "Codex", expected struct CliStatus)"},
  });
  expect_failures<proto::TierState>({
      {R"({"name":"answers","enabled":true})", "missing field `ready`"},
      {R"(["answers",true])", "invalid length 2, expected struct TierState with 3 elements"},
      {R"(["answers",true,false,1])", "invalid length 4, expected 3 elements in sequence"},
  });
  expect_failures<proto::AppBlockRule>({
      {R"({"id":1})", "missing field `bundle_id`"},
      {R"([1])", "invalid length 1, expected struct AppBlockRule with 2 elements"},
  });
  expect_failures<proto::WebsiteBlockRule>({{R"({"host":"a.com"})", "missing field `id`"}});
  expect_failures<proto::WindowTitleBlockRule>({{R"({"id":1,"phrase":7})", "invalid type: integer `7`, expected a string"}});
  expect_reads<proto::WindowTitleBlockRule>({{R"([3,"payroll"])", proto::WindowTitleBlockRule{3, "payroll"}}});
}

// Every member is written, defaults included, in declaration order. RelatedEdge leaves out an
// absent extractor but writes an empty other_kind. A NaN confidence is written as null, and
// doubles take the forms from the write tests.
TEST(ProtoRecords, WrittenForms) {
  EXPECT_EQ(write(proto_samples::ranked_node()),
            R"({"node_id":42,"node_type":"file","label":"main.rs","score":1.5,"matched_label":true,"sources":64,)"
            R"("sources_truncated":true,"last_seen_ms":1700000000123,"aliases":3})");
  EXPECT_EQ(write(proto::RankedNode{1, "repo", "v", 3.0, false, 0, false, 0, 0}),
            R"({"node_id":1,"node_type":"repo","label":"v","score":3.0,"matched_label":false,"sources":0,)"
            R"("sources_truncated":false,"last_seen_ms":0,"aliases":0})");
  // Provenance that is none is written as null; only `extractor` is left out.
  EXPECT_EQ(write(proto::Source{-1, 0, {}, {}, {}, {}}),
            R"({"frame_id":-1,"observed_at_ms":0,"app_bundle_id":null,"app_name":null,"context":null,"document_url":null})");
  EXPECT_EQ(write(proto::RelatedEdge{1, 2, "b", "p", false, 0, 0, {}, "", 0}),
            R"({"edge_id":1,"other_id":2,"other_label":"b","phrase":"p","outgoing":false,"sightings":0,)"
            R"("last_seen_ms":0,"other_kind":"","other_sources":0})");
  EXPECT_EQ(write(proto_samples::related_edge()),
            R"({"edge_id":9,"other_id":10,"other_label":"vesk","phrase":"owned by","outgoing":true,"sightings":4,)"
            R"("last_seen_ms":1700000000001,"extractor":"relations-hosted-2","other_kind":"repo","other_sources":12})");
  EXPECT_EQ(write(proto::HeldBackItem{1, "task", {}, std::numeric_limits<double>::quiet_NaN(), {}, 2}),
            R"({"node_id":1,"item_kind":"task","label":null,"confidence":null,"sources":null,"at_ms":2})");
  EXPECT_EQ(write(proto::TextLine{"a", 0.1, 0.00001, 0.000001, 1e16}),
            R"({"text":"a","x":0.1,"y":0.00001,"w":1e-6,"h":1e+16})");
  EXPECT_EQ(write(proto::AnswerClaim{"t", {}, {}}), R"({"text":"t","frame_ids":[]})");
  EXPECT_EQ(write(proto_samples::answer_claim()),
            R"({"text":"The build broke on Tuesday.","frame_ids":[3,7],)"
            R"("alternatives":[{"text":"The build was red","quote":"build failed","frame_id":3}]})");
  EXPECT_EQ(write(proto::CliStatus{"Cursor", false, false, ""}),
            R"({"name":"Cursor","detected":false,"registered":false,"command":""})");
}

TEST(ProtoRecords, NonFiniteDoubles) {
  // A required double loses a non-finite value: written null, and that text no longer reads.
  const std::string line = write(proto::TextLine{"a", std::numeric_limits<double>::infinity(), 0, 0, 0});
  EXPECT_EQ(line, R"({"text":"a","x":null,"y":0.0,"w":0.0,"h":0.0})");
  auto r = read<proto::TextLine>(line);
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error(), "invalid type: unit value, expected f64");
  // An optional one reads back as none.
  auto held = read<proto::HeldBackItem>(write(proto::HeldBackItem{1, "k", {}, -std::numeric_limits<double>::infinity(), {}, 2}));
  ASSERT_TRUE(held.has_value());
  EXPECT_EQ(held->confidence, std::nullopt);
}

// Both forms must read back equal to the original. The object form comes from the writer. The
// array form comes from positional_record, which writes every member in declaration order,
// including those the writer would leave out.
template <class R>
void round_trip(const R& record) {
  const std::string object = write(record);
  auto back = read<R>(object);
  ASSERT_TRUE(back.has_value()) << object << " : " << back.error();
  EXPECT_EQ(*back, record) << object;
  const std::string array = proto_array_form::positional_record(record);
  auto from_array = read<R>(array);
  ASSERT_TRUE(from_array.has_value()) << array << " : " << from_array.error();
  EXPECT_EQ(*from_array, record) << array;
}

// Covers each sample record together with its default-constructed form and edge values: -0.0, the
// smallest subnormal and the largest double, the int64 extremes, strings with quotes and newlines,
// and non-ASCII text.
TEST(ProtoRecords, EveryRecordRoundTrips) {
  round_trip(proto_samples::ranked_node());
  round_trip(proto::RankedNode{});
  round_trip(proto_samples::source());
  round_trip(proto::Source{});
  round_trip(proto_samples::related_edge());
  round_trip(proto::RelatedEdge{});
  round_trip(proto_samples::merge_proposal());
  round_trip(proto_samples::text_line());
  round_trip(proto::TextLine{"", -0.0, 5e-324, 1.7976931348623157e308, 1.5e-7});
  round_trip(proto_samples::held_back_item());
  round_trip(proto::HeldBackItem{});
  round_trip(proto_samples::answer_claim());
  round_trip(proto::AnswerClaim{});
  round_trip(proto::AnswerInterpretation{"r", "q\n\"", -1});
  round_trip(proto::CliStatus{"Claude Code", true, true, "'/a'\"'\"'b/vesk-daemon' install"});
  round_trip(proto::TierState{"profile", false, true});
  round_trip(proto::AppBlockRule{std::numeric_limits<std::int64_t>::min(), "com.x"});
  round_trip(proto::WebsiteBlockRule{std::numeric_limits<std::int64_t>::max(), "a.example.com"});
  round_trip(proto::WindowTitleBlockRule{0, "é"});
}

// Debug text names the record and every member, shows optionals as Some/None, and quotes strings.
TEST(ProtoRecords, DebugText) {
  using proto_read_record::debug;
  EXPECT_EQ(debug(proto::RankedNode{1, "repo", "v", 3.0, false, 2, false, 0, 0}),
            R"(RankedNode { node_id: 1, node_type: "repo", label: "v", score: 3.0, matched_label: false, sources: 2, )"
            R"(sources_truncated: false, last_seen_ms: 0, aliases: 0 })");
  EXPECT_EQ(debug(proto::HeldBackItem{1, "task", "l", 0.5, {}, 2}),
            R"(HeldBackItem { node_id: 1, item_kind: "task", label: Some("l"), confidence: Some(0.5), sources: None, at_ms: 2 })");
  // Every member shows, also one the writer leaves out.
  EXPECT_EQ(debug(proto::AnswerClaim{"t", {1}, {}}), R"(AnswerClaim { text: "t", frame_ids: [1], alternatives: [] })");
}

}  // namespace
