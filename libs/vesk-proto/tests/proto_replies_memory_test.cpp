// Replies of memory queries: top, search, why, frame, relations, relation_evidence, proposals and
// profile.

#include <string>

#include <gtest/gtest.h>

#include "proto_reply_cases.h"
#include "proto_samples.h"
#include "vesk_proto/response.h"

namespace {

using proto_reply_cases::expect_fails;
using proto_reply_cases::expect_reads;
using vesk_server::proto::RankedNode;
using vesk_server::proto::Response;
using vesk_server::proto::TextLine;
using R = Response;

// The object form may omit any member with a default. The cases below pin which members that
// covers, and the failing cases show which members are required.
TEST(ProtoRepliesMemory, ReadingDefaultsAndRequiredMembers) {
  // The shorter arrays default the trailing `query_too_short` and `total`. `why` without
  // `source_count` reads as 0. `uncited_dropped` accepts -2, so it is signed. A ranked node given
  // only five members defaults the rest, and its integer score 7 reads as 7.0.
  expect_reads({
      {R"({"kind":"search","nodes":[]})", R::Search{{}, false}},
      {R"(["search",[]])", R::Search{{}, false}},
      {R"(["search",[],true])", R::Search{{}, true}},
      {R"({"kind":"relations","node_id":3,"edges":[],"state":"off"})", R::Relations{3, {}, "off", 0}},
      {R"(["relations",3,[],"found"])", R::Relations{3, {}, "found", 0}},
      {R"({"kind":"why","node_id":4,"sources":[]})", R::Why{4, 0, {}, {}, {}}},
      {R"({"kind":"why","node_id":4,"first_seen_ms":null,"label":null,"sources":[]})", R::Why{4, 0, {}, {}, {}}},
      {R"(["why",4,2,5,"v",[[1,2,null,null,null,null]]])", R::Why{4, 2, 5, "v", {{1, 2, {}, {}, {}, {}}}}},
      {R"({"kind":"frame","frame_id":1,"captured_at_ms":2,"expires_at_ms":2592000002,"lines":[]})",
       R::Frame{1, 2, {}, {}, {}, {}, {}, {}, 2592000002, {}}},
      {R"(["frame",1,2,null,null,null,null,null,"budget",3,[["a",0,0,1,1]]])",
       R::Frame{1, 2, {}, {}, {}, {}, {}, "budget", 3, {TextLine{"a", 0, 0, 1, 1}}}},
      {R"({"kind":"profile","body":null,"cited":0,"uncited_dropped":0})", R::Profile{}},
      {R"({"kind":"profile","cited":0,"uncited_dropped":-2})", R::Profile{{}, {}, 0, -2}},
      {R"({"kind":"top","nodes":[{"node_id":1,"node_type":"file","label":"a","score":7,"sources":1}]})",
       R::Top{{RankedNode{1, "file", "a", 7.0, false, 1, false, 0, 0}}}},
      {R"({"kind":"proposals","proposals":[]})", R::Proposals{}},
      {R"(["relation_evidence","a owned_by b",[1,2],150])", R::RelationEvidence{"a owned_by b", {1, 2}, 150}},
  });
  // `why`'s `source_count` rejects -1, while `relations`' `total` rejects even a whole-valued
  // float such as 1.0. A node list must be a JSON array of objects. A `search` array with one
  // value too many fails with a sequence-length message rather than the struct-variant one.
  expect_fails({
      {R"({"kind":"profile","body":null,"cited":0})", "missing field `uncited_dropped`"},
      {R"({"kind":"frame","frame_id":1,"captured_at_ms":2,"expires_at_ms":3})", "missing field `lines`"},
      {R"({"kind":"search"})", "missing field `nodes`"},
      {R"({"kind":"search","nodes":[],"query_too_short":null})", "invalid type: unit value, expected a boolean"},
      {R"({"kind":"why","node_id":4,"source_count":-1,"sources":[]})", "invalid value: integer `-1`, expected usize"},
      {R"({"kind":"relations","node_id":3,"edges":[],"state":"off","total":1.0})",
       "invalid type: floating point `1.0`, expected i64"},
      {R"({"kind":"top","nodes":{}})", "invalid type: map, expected a sequence"},
      {R"({"kind":"top","nodes":[1]})", "invalid type: integer `1`, expected struct RankedNode"},
      {R"({"kind":"relation_evidence","label":"x","source_frame_ids":[]})", "missing field `source_count`"},
      // array form: every member but `total` and `query_too_short` must be given
      {R"(["top"])", "invalid length 0, expected struct variant Response::Top with 1 element"},
      {R"(["proposals"])", "invalid length 0, expected struct variant Response::Proposals with 1 element"},
      {R"(["search"])", "invalid length 0, expected struct variant Response::Search with 2 elements"},
      {R"(["relation_evidence","x",[]])",
       "invalid length 2, expected struct variant Response::RelationEvidence with 3 elements"},
      {R"(["relations",3,[]])", "invalid length 2, expected struct variant Response::Relations with 4 elements"},
      {R"(["profile",null,null,0])", "invalid length 3, expected struct variant Response::Profile with 4 elements"},
      {R"(["why",4,0,null,null])", "invalid length 4, expected struct variant Response::Why with 5 elements"},
      {R"(["frame",1,2,null,null,null,null,null,null,3])",
       "invalid length 9, expected struct variant Response::Frame with 10 elements"},
      {R"(["search",[],true,1])", "invalid length 3, expected 2 elements in sequence"},
  });
}

TEST(ProtoRepliesMemory, WrittenForms) {
  // Every member is written; an optional one without a value as null.
  EXPECT_EQ((Response{R::Profile{}}.serialize()),
            R"({"kind":"profile","body":null,"generated_at_ms":null,"cited":0,"uncited_dropped":0})");
  // Positional order is node_id, source_count, first_seen_ms, label, sources. The empty
  // `first_seen_ms` and `label` are written as null.
  EXPECT_EQ((Response{R::Why{9, 0, {}, {}, {}}}.serialize()),
            R"({"kind":"why","node_id":9,"source_count":0,"first_seen_ms":null,"label":null,"sources":[]})");
  EXPECT_EQ((Response{R::Search{{}, true}}.serialize()), R"({"kind":"search","nodes":[],"query_too_short":true})");
  // Positional order is frame_id, captured_at_ms, then five optional texts, redaction_reason,
  // expires_at_ms and lines. That makes `"budget"` the redaction reason and 2592000002 the expiry.
  EXPECT_EQ((Response{R::Frame{1, 2, {}, {}, {}, {}, {}, "budget", 2592000002, {}}}.serialize()),
            R"({"kind":"frame","frame_id":1,"captured_at_ms":2,"app_name":null,"app_bundle_id":null,)"
            R"("window_title":null,"document_url":null,"image_path":null,"redaction_reason":"budget",)"
            R"("expires_at_ms":2592000002,"lines":[]})");
  // `total` is written even at zero, although reading lets it be left out.
  EXPECT_EQ((Response{R::Relations{3, {}, "none_found", 0}}.serialize()),
            R"({"kind":"relations","node_id":3,"edges":[],"state":"none_found","total":0})");
  EXPECT_EQ((Response{R::RelationEvidence{"a owned_by b", {1}, 1}}.serialize()),
            R"({"kind":"relation_evidence","label":"a owned_by b","source_frame_ids":[1],"source_count":1})");
  // The sample node's score 1.5 is written as a float, and every one of its members appears.
  EXPECT_EQ((Response{R::Top{{proto_samples::ranked_node()}}}.serialize()),
            R"({"kind":"top","nodes":[{"node_id":42,"node_type":"file","label":"main.rs","score":1.5,)"
            R"("matched_label":true,"sources":64,"sources_truncated":true,"last_seen_ms":1700000000123,"aliases":3}]})");
  EXPECT_EQ((Response{R::Proposals{}}.serialize()), R"({"kind":"proposals","proposals":[]})");
}

TEST(ProtoRepliesMemory, DebugText) {
  // The boolean prints as `true`, not as a number.
  EXPECT_EQ((Response{R::Search{{}, true}}.debug()), "Search { nodes: [], query_too_short: true }");
  // A present optional prints wrapped as `Some(5)`; an absent one prints `None`.
  EXPECT_EQ((Response{R::Why{1, 0, 5, {}, {}}}.debug()),
            "Why { node_id: 1, source_count: 0, first_seen_ms: Some(5), label: None, sources: [] }");
}

}  // namespace
