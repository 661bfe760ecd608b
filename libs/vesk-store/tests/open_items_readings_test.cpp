// Nodes from the relation extractor's readings: the resolved item a "reopened" reading names,
// what stands under a type and label, and creating a node from a reading with its sighting.

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>

#include <fmt/format.h>

#include "open_items_fixture.h"
#include "vesk_store/open_items/existing_node.h"

namespace vesk_store::items_testing {
namespace {

using knowledge::ExistingNode;

// These helpers call the store directly. resolve asserts the lifecycle change happened;
// resolved_by and existing turn an error into a test failure and an empty answer; alias inserts a
// user alias row.
class OpenItemReadings : public ItemsStore {
 protected:
  static void resolve(NodeId n, std::int64_t at) {
    auto r = store().set_open_item_lifecycle(n, "resolved", FrameId{1}, at);
    ASSERT_TRUE(r && *r) << message_of(r);
  }
  static std::optional<NodeId> resolved_by(std::string_view label) {
    auto r = store().resolved_open_item_id_by_label_or_alias(label);
    EXPECT_TRUE(r) << message_of(r);
    return r ? *r : std::nullopt;
  }
  static ExistingNode existing(std::string_view type, std::string_view label) {
    auto r = store().existing_node(type, label);
    EXPECT_TRUE(r) << message_of(r);
    return r ? *r : ExistingNode{ExistingNode::Absent{}};
  }
  static void alias(NodeId n, std::string_view text) {
    auto r =
        db().execute("INSERT INTO node_aliases (node_id, alias, alias_kind, created_at_ms) VALUES (?1, ?2, 'user', 0)",
                     n.value, text);
    ASSERT_TRUE(r) << r.error().message;
  }
};

// The lookup trims the reading and ignores case, and it also matches aliases. A mere prefix such
// as "ship" finds nothing.
TEST_F(OpenItemReadings, FindsAResolvedItemByLabelOrAlias) {
  const auto task = node("task", "ship it");
  const auto question = node("open_question", "which db?");
  alias(question, "Which DB");
  resolve(task, 1000);
  resolve(question, 1000);

  EXPECT_EQ(resolved_by("  Ship IT "), task);
  EXPECT_EQ(resolved_by("which db"), question);  // the alias, folded by the database's lower
  // "WHICH DB?" matches the label "which db?" itself, question mark included.
  EXPECT_EQ(resolved_by("WHICH DB?"), question);
  EXPECT_EQ(resolved_by("ship"), std::nullopt);
}

// Only a resolved open item that is still retired and not merged is found. A live item, a reopened
// one, one merged after resolving, one retired without an event, and a decision with a resolved
// event all give nothing.
TEST_F(OpenItemReadings, OnlyResolvedUnmergedOpenItemsAreFound) {
  const auto live = node("task", "live");
  const auto reopened = node("task", "reopened");
  resolve(reopened, 1000);
  ASSERT_TRUE(store().set_open_item_lifecycle(reopened, "reopened", FrameId{1}, 2000).value_or(false));
  const auto merged = node("task", "merged");
  resolve(merged, 1000);
  retire(merged, live);  // as a merge would leave it, were its resolution followed by one
  const auto retired_quietly = node("task", "quiet");
  retire(retired_quietly);
  const auto decision = node("decision", "use sqlite");
  retire(decision);
  exec(fmt::format("INSERT INTO node_lifecycle_events (node_id, state, changed_at_ms) VALUES ({}, 'resolved', 1)",
                  decision.value));

  for (std::string_view label : {"live", "reopened", "merged", "quiet", "use sqlite"}) {
    EXPECT_EQ(resolved_by(label), std::nullopt) << label;
  }
}

// Two matches come by label and one by alias. The item resolved last, at 3000, wins whatever its
// type or how it matched.
TEST_F(OpenItemReadings, PrefersTheMostRecentlyResolvedItem) {
  const auto older = node("task", "write docs");
  const auto newer = node("open_question", "write docs");
  const auto by_alias = node("task", "docs");
  alias(by_alias, "write docs");
  resolve(older, 1000);
  resolve(newer, 3000);
  resolve(by_alias, 2000);
  EXPECT_EQ(resolved_by("write docs"), newer);
}

// existing_node answers Live with the id, or Absent when nothing of that type has the trimmed,
// case-folded label. A resolved node answers Retired. A node retired into another answers Merged
// with the live end of the chain.
TEST_F(OpenItemReadings, ExistingNodeNamesWhatStandsUnderTheLabel) {
  const auto live = node("task", "ship it");
  EXPECT_EQ(existing("task", " Ship It "), ExistingNode{ExistingNode::Live{live}});
  EXPECT_EQ(existing("open_question", "ship it"), ExistingNode{ExistingNode::Absent{}});
  EXPECT_EQ(existing("task", "unknown"), ExistingNode{ExistingNode::Absent{}});

  const auto resolved = node("task", "done thing");
  resolve(resolved, 1000);
  EXPECT_EQ(existing("task", "done thing"), ExistingNode{ExistingNode::Retired{}});

  // A into B into C.
  const auto a = node("task", "a");
  const auto b = node("task", "b");
  const auto c = node("task", "c");
  retire(a, b);
  retire(b, c);
  // Both a and b lead through the chain to live c; "A" shows the label is matched without case.
  EXPECT_EQ(existing("task", "A"), ExistingNode{ExistingNode::Merged{c}});
  EXPECT_EQ(existing("task", "b"), ExistingNode{ExistingNode::Merged{c}});
  // Once c is resolved, the chain ends at a node that is not live, so a answers Retired.
  resolve(c, 2000);
  EXPECT_EQ(existing("task", "a"), ExistingNode{ExistingNode::Retired{}});

  // Two nodes retired into each other end nowhere live.
  const auto x = node("topic", "x");
  const auto y = node("topic", "y");
  retire(x, y);
  retire(y, x);
  // A cycle of retirements has no live end, and the answer is Retired.
  EXPECT_EQ(existing("topic", "x"), ExistingNode{ExistingNode::Retired{}});
}

// Filler node 41 makes the new node's id 42. The label is stored trimmed and lowercased, and
// display_label keeps the trimmed original case. Confidence 1.4 is stored as 1.0. The sighting
// takes its time from frame 2's captured_at_ms, while kNow becomes the node's created_at_ms.
TEST_F(OpenItemReadings, CreatesANodeWithItsSightingOnTheFrame) {
  exec("INSERT INTO nodes (id, node_type, label, created_at_ms) VALUES (41, 'topic', 'filler', 0)");
  // Frame 2 gets a distinct capture time so the sighting's time cannot be confused with kNow.
  exec("UPDATE frames SET captured_at_ms = 1700000123456 WHERE id = 2");
  auto id = store().create_node_from_reading("task", "  Ship The Release ", FrameId{2}, "relate-1", 1.4, kNow);
  ASSERT_TRUE(id) << message_of(id);
  EXPECT_EQ(*id, NodeId{42});
  EXPECT_EQ(text("SELECT node_type || '|' || label || '|' || display_label || '|' || ownership || '|' || promotable "
                 "|| '|' || created_at_ms || '|' || (retired_at_ms IS NULL) FROM nodes WHERE id = 42"),
            fmt::format("task|ship the release|Ship The Release|personal|0|{}|1", kNow));
  EXPECT_EQ(text("SELECT frame_id || '|' || observed_at_ms || '|' || source_kind || '|' || extractor || '|' || "
                 "confidence || '|' || dedup_key FROM sightings WHERE node_id = 42"),
            "2|1700000123456|ocr|relate-1|1.0|n42:5666667");
}

// A reading whose label matches a live node of that type returns that node and keeps its display
// label.
TEST_F(OpenItemReadings, ReadingOfAnExistingLabelAddsASightingOnly) {
  const auto live = node("task", "ship it", "Ship it");
  auto again = store().create_node_from_reading("task", "SHIP IT", FrameId{3}, "relate-1", 0.5, kNow);
  ASSERT_TRUE(again) << message_of(again);
  EXPECT_EQ(*again, live);
  EXPECT_EQ(text(fmt::format("SELECT display_label FROM nodes WHERE id = {}", live.value)), "Ship it");
  // A second reading in the same five minutes: a second row under the same key.
  ASSERT_TRUE(store().create_node_from_reading("task", "ship it", FrameId{3}, "relate-1", 0.5, kNow));
  // Both sightings share one dedup key, and the earliest observed time is 300, frame 3's capture
  // time.
  EXPECT_EQ(text(fmt::format("SELECT COUNT(*) || '|' || COUNT(DISTINCT dedup_key) || '|' || min(observed_at_ms) "
                             "FROM sightings WHERE node_id = {}",
                             live.value)),
            "2|1|300");

  // A resolved item receives the sighting and stays resolved.
  const auto done = node("task", "done thing");
  // The resolved node receives the sighting, and its retired_at_ms stays 1000.
  resolve(done, 1000);
  auto on_done = store().create_node_from_reading("task", "done thing", FrameId{1}, "relate-1", 0.5, kNow);
  ASSERT_TRUE(on_done);
  EXPECT_EQ(*on_done, done);
  EXPECT_EQ(scalar(fmt::format("SELECT retired_at_ms FROM nodes WHERE id = {}", done.value)), 1000);

  // A retired node of another type does not stop a new live node.
  auto other_type = store().create_node_from_reading("open_question", "done thing", FrameId{1}, "relate-1", 0.5, kNow);
  ASSERT_TRUE(other_type);
  EXPECT_NE(*other_type, done);
  EXPECT_EQ(existing("open_question", "done thing"), ExistingNode{ExistingNode::Live{*other_type}});
}

// A missing frame fails the sighting with an Sqlite error. The node is not kept either, no
// sighting exists, and autocommit is on again.
TEST_F(OpenItemReadings, MissingFrameFailsAndLeavesNoNodeBehind) {
  auto r = store().create_node_from_reading("task", "ghost", FrameId{999}, "relate-1", 0.5, kNow);
  ASSERT_FALSE(r);
  EXPECT_TRUE(r.error().is<error::Sqlite>());
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM nodes WHERE label = 'ghost'"), 0);
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM sightings"), 0);
  EXPECT_TRUE(db().autocommit());
}

}  // namespace
}  // namespace vesk_store::items_testing
