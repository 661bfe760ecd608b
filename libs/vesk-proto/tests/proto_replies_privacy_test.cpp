// Replies of privacy rules and forgetting: the three exclusion lists, the forget previews and
// results, and the deletion of expired pixels. Every member is required.

#include <string>

#include <gtest/gtest.h>

#include "proto_reply_cases.h"
#include "vesk_proto/response.h"
#include "vesk_types/forget_counts.h"

namespace {

using proto_reply_cases::expect_fails;
using proto_reply_cases::expect_reads;
using proto_reply_cases::written;
using vesk_server::proto::AppBlockRule;
using vesk_server::proto::Response;
using vesk_server::proto::WebsiteBlockRule;
using vesk_server::proto::WindowTitleBlockRule;
using R = Response;


// The seven counts of a ForgetRuleCounts in their written order, from frames to bytes_freed. The
// braced lists {1, 2, 3, 4, 5, 6, -7} below fill the same members by position. The negative
// bytes_freed shows that the member is written signed. There is no `messages` member; only the
// entity counts carry one.
const std::string kAppCounts =
    R"("frames":1,"text_lines":2,"sightings":3,"nodes_deleted":4,"nodes_kept":5,"kept_sightings_lost":6,"bytes_freed":-7)";

// Every written reply opens with "kind". The reply's own members come next and the counts last,
// even where the constructor takes the counts first. The padded " com.x " comes back unchanged, so
// bundle ids are written as given.
TEST(ProtoRepliesPrivacy, WrittenForms) {
  EXPECT_EQ(written(R::AppForgetPreview{{1, 2, 3, 4, 5, 6, -7}, " com.x "}),
            R"({"kind":"app_forget_preview","bundle_id":" com.x ",)" + kAppCounts + "}");
  EXPECT_EQ(written(R::AppForgot{{1, 2, 3, 4, 5, 6, -7}, " com.x "}),
            R"({"kind":"app_forgot","bundle_id":" com.x ",)" + kAppCounts + "}");
  // The entity counts have eight members, with messages second. node_id is written before all of
  // them, and zero counts are still written.
  EXPECT_EQ(written(R::ForgetEntityPreview{{0, 0, 0, 0, 0, 0, 0, 0}, 9}),
            R"({"kind":"forget_entity_preview","node_id":9,"frames":0,"messages":0,"text_lines":0,"sightings":0,)"
            R"("nodes_deleted":0,"nodes_kept":0,"kept_sightings_lost":0,"bytes_freed":0})");
  // rule_kind, value and applied come before the counts. An `applied` of false is written rather
  // than left out.
  EXPECT_EQ(written(R::RuleForget{{1, 2, 3, 4, 5, 6, 7}, "url_host", "example.com", false}),
            R"({"kind":"rule_forget","rule_kind":"url_host","value":"example.com","applied":false,"frames":1,)"
            R"("text_lines":2,"sightings":3,"nodes_deleted":4,"nodes_kept":5,"kept_sightings_lost":6,"bytes_freed":7})");
  // A deletion of nothing still writes both members as zero.
  EXPECT_EQ(written(R::ExpiredPixelsDeleted{0, 0}), R"({"kind":"expired_pixels_deleted","frames":0,"bytes_freed":0})");
  // An empty rule list is written as [] and is not omitted.
  EXPECT_EQ(written(R::AppBlocks{}), R"({"kind":"app_blocks","rules":[]})");
  // Rules keep their order and the case of their bundle ids ("com.B").
  EXPECT_EQ(written(R::AppBlocks{{AppBlockRule{1, "com.a"}, AppBlockRule{2, "com.B"}}}),
            R"({"kind":"app_blocks","rules":[{"id":1,"bundle_id":"com.a"},{"id":2,"bundle_id":"com.B"}]})");
  EXPECT_EQ(written(R::WebsiteBlocks{{WebsiteBlockRule{3, "example.com"}}}),
            R"({"kind":"website_blocks","rules":[{"id":3,"host":"example.com"}]})");
  EXPECT_EQ(written(R::WindowTitleBlocks{{WindowTitleBlockRule{4, "payroll"}}}),
            R"({"kind":"window_title_blocks","rules":[{"id":4,"phrase":"payroll"}]})");
}

// The store's count records are the replies' bases: each count, set by name, is written under its
// own name.
TEST(ProtoRepliesPrivacy, StoreCountsAreWrittenUnderTheirOwnNames) {
  // Every count is set by name to a distinct value, so a member written under another's name would
  // change the expected text.
  const vesk_types::forget::ForgetEntityCounts entity{.frames = 1, .messages = 2, .text_lines = 3, .sightings = 4,
                                                      .nodes_deleted = 5, .nodes_kept = 6, .kept_sightings_lost = 7,
                                                      .bytes_freed = -8};
  EXPECT_EQ(written(R::ForgetEntityPreview{entity, 9}),
            R"({"kind":"forget_entity_preview","node_id":9,"frames":1,"messages":2,"text_lines":3,"sightings":4,)"
            R"("nodes_deleted":5,"nodes_kept":6,"kept_sightings_lost":7,"bytes_freed":-8})");
  // A single rule-counts record feeds both AppForgot and RuleForget. Both must produce the same
  // kAppCounts tail.
  const vesk_types::forget::ForgetRuleCounts rule{.frames = 1, .text_lines = 2, .sightings = 3, .nodes_deleted = 4,
                                                  .nodes_kept = 5, .kept_sightings_lost = 6, .bytes_freed = -7};
  EXPECT_EQ(written(R::AppForgot{rule, "com.x"}), R"({"kind":"app_forgot","bundle_id":"com.x",)" + kAppCounts + "}");
  EXPECT_EQ(written(R::RuleForget{rule, "bundle_id", "com.x", true}),
            R"({"kind":"rule_forget","rule_kind":"bundle_id","value":"com.x","applied":true,)" + kAppCounts + "}");
}

// Each reply reads from an object keyed by name or from an array in member order. In the array
// form, bundle_id comes right after the kind and before the seven counts.
TEST(ProtoRepliesPrivacy, Reading) {
  expect_reads({
      // A `messages` member is not the application replies' own: ignored.
      {R"({"kind":"app_forgot","bundle_id":"com.x","messages":9,)" + kAppCounts + "}",
       R::AppForgot{{1, 2, 3, 4, 5, 6, -7}, "com.x"}},
      {R"(["app_forget_preview","com.x",1,2,3,4,5,6,-7])", R::AppForgetPreview{{1, 2, 3, 4, 5, 6, -7}, "com.x"}},
      {R"({"kind":"window_title_blocks","rules":[]})", R::WindowTitleBlocks{}},
      {R"({"kind":"website_blocks","rules":[[5,"a.com"]]})", R::WebsiteBlocks{{WebsiteBlockRule{5, "a.com"}}}},
      {R"(["expired_pixels_deleted",2,100])", R::ExpiredPixelsDeleted{2, 100}},
  });
  // Reading fails with the exact text given. For arrays, the length counts the elements after the
  // kind. rule_forget needs 10 (rule_kind, value, applied and seven counts), so 9 fails.
  // app_forgot needs 8 (bundle_id and seven counts). expired_pixels_deleted words its length fault
  // as a plain sequence of 2.
  expect_fails({
      {R"({"kind":"rule_forget","rule_kind":"bundle_id","value":"x","frames":0,"text_lines":0,"sightings":0,)"
       R"("nodes_deleted":0,"nodes_kept":0,"kept_sightings_lost":0,"bytes_freed":0})",
       "missing field `applied`"},
      {R"({"kind":"app_forgot",)" + kAppCounts + "}", "missing field `bundle_id`"},
      {R"({"kind":"app_forgot","bundle_id":"a","bundle_id":"b",)" + kAppCounts + "}", "duplicate field `bundle_id`"},
      {R"({"kind":"forget_entity_preview","node_id":1,"frames":-1})", "invalid value: integer `-1`, expected usize"},
      {R"({"kind":"forget_entity_preview","node_id":1,"frames":0,"text_lines":0,"sightings":0,"nodes_deleted":0,)"
       R"("nodes_kept":0,"kept_sightings_lost":0,"bytes_freed":0})",
       "missing field `messages`"},
      {R"({"kind":"expired_pixels_deleted","frames":1})", "missing field `bytes_freed`"},
      {R"({"kind":"app_blocks","rules":null})", "invalid type: unit value, expected a sequence"},
      {R"({"kind":"app_blocks","rules":[{"id":1}]})", "missing field `bundle_id`"},
      {R"({"kind":"window_title_blocks","rules":["payroll"]})",
       R"(invalid type: string "payroll", expected struct WindowTitleBlockRule)"},
      {R"(["rule_forget","bundle_id","x",true,0,0,0,0,0,0])",
       "invalid length 9, expected struct variant Response::RuleForget with 10 elements"},
      {R"(["app_blocks"])", "invalid length 0, expected struct variant Response::AppBlocks with 1 element"},
      {R"(["app_blocks",[[1]]])", "invalid length 1, expected struct AppBlockRule with 2 elements"},
      {R"(["app_forgot","x",1,2,3,4,5,6])", "invalid length 7, expected struct variant Response::AppForgot with 8 elements"},
      {R"(["expired_pixels_deleted",1,2,3])", "invalid length 3, expected 2 elements in sequence"},
  });
}

// The debug text names the variant and lists the members in declaration order, with strings
// quoted.
TEST(ProtoRepliesPrivacy, DebugText) {
  EXPECT_EQ(R(R::ExpiredPixelsDeleted{1, 2}).debug(), "ExpiredPixelsDeleted { frames: 1, bytes_freed: 2 }");
  // A default AppForgot still writes its kind and then bundle_id. Only the first 25 characters are
  // compared.
  EXPECT_EQ(written(R::AppForgot{}).substr(0, 25), R"({"kind":"app_forgot","bun)");
  EXPECT_EQ(R(R::WebsiteBlocks{{WebsiteBlockRule{1, "a"}}}).debug(),
            R"(WebsiteBlocks { rules: [WebsiteBlockRule { id: 1, host: "a" }] })");
}

}  // namespace
