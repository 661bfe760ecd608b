// Interjection outcomes: appending, counting per period, and which items are still held back.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "open_items_fixture.h"
#include "vesk_store/interjections/held_back.h"

namespace vesk_store::items_testing {
namespace {

using Counts = std::vector<std::pair<std::string, std::int64_t>>;

class InterjectionOutcomes : public ItemsStore {
 protected:
  // The helper records an outcome with confidence 0.5 and sources 2. A failure is reported as a
  // non-fatal expectation, and -1 is returned so the test can go on to its later checks.
  static std::int64_t outcome(std::optional<NodeId> n, std::string_view what, std::int64_t at,
                              std::string_view kind = "task") {
    auto r = store().record_interjection_outcome(n, kind, what, 0.5, 2, at);
    EXPECT_TRUE(r) << message_of(r);
    return r ? *r : -1;
  }

  // The result is sorted because its order is not part of what is checked. Pairs compare by
  // outcome name first, so the expected vectors below are written alphabetically.
  static Counts counts(std::int64_t since) {
    auto r = store().interjection_outcome_counts(since);
    EXPECT_TRUE(r) << message_of(r);
    Counts c = r ? *r : Counts{};
    std::sort(c.begin(), c.end());
    return c;
  }

  // Only the node ids are kept, in the order the store returns them, which the tests expect to be
  // newest first.
  static std::vector<NodeId> held_back(std::int64_t since, std::uint64_t limit = 20) {
    auto r = store().held_back_interjections(since, limit);
    EXPECT_TRUE(r) << message_of(r);
    std::vector<NodeId> ids;
    if (r) {
      for (const auto& h : *r) ids.push_back(h.node_id);
    }
    return ids;
  }
};

TEST_F(InterjectionOutcomes, RecordsRowsAndCountsThemPerOutcomeSinceATime) {
  const auto n = node("task", "ship it");
  const auto first = outcome(n, "shown", 1000);
  const auto second = outcome(n, "opened", 1500);
  // Row ids grow with each insert. The tie-breaking cases further down depend on this.
  EXPECT_GT(second, first);
  outcome(n, "shown", 2000);
  outcome(std::nullopt, "held_back", 2500);  // an anonymous tally still counts

  // The lower bound is inclusive. At 1500, the "opened" row at 1500 counts but the "shown" row at
  // 1000 does not, leaving one "shown" (the one at 2000). At 2501, past the last row at 2500,
  // nothing is left. The anonymous "held_back" row is tallied, yet held_back(0) stays empty.
  EXPECT_EQ(counts(0), (Counts{{"held_back", 1}, {"opened", 1}, {"shown", 2}}));
  EXPECT_EQ(counts(1500), (Counts{{"held_back", 1}, {"opened", 1}, {"shown", 1}}));
  EXPECT_EQ(counts(2501), Counts{});
  EXPECT_TRUE(held_back(0).empty());
}

TEST_F(InterjectionOutcomes, StoresTheGatesNumbersAsGiven) {
  const auto n = node("decision", "use sqlite", "Use SQLite");
  // Confidence 1.0 and sources 0 sit at the accepted bounds and come back unchanged in the
  // HeldBack row.
  auto id = store().record_interjection_outcome(n, "decision", "held_back", 1.0, 0, 1000);
  ASSERT_TRUE(id) << message_of(id);
  // This "shown" row is stamped 900, earlier than the "held_back" at 1000. The node is still
  // listed, so "latest" goes by time, not by insertion order.
  auto bare = store().record_interjection_outcome(n, "decision", "shown", std::nullopt, std::nullopt, 900);
  ASSERT_TRUE(bare) << message_of(bare);

  auto items = store().held_back_interjections(0, 20);
  ASSERT_TRUE(items) << message_of(items);
  ASSERT_EQ(items->size(), 1u);
  EXPECT_EQ((*items)[0], (knowledge::HeldBack{n, "decision", 1.0, 0, 1000, "Use SQLite"}));
  // Empty optionals are stored as SQL NULL, in exactly one row: the bare one.
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM interjection_outcomes WHERE confidence IS NULL AND sources IS NULL"), 1);
}

TEST_F(InterjectionOutcomes, TableRefusesOutOfRangeValues) {
  const auto n = node("task", "ship it");
  struct Case {
    const char* outcome;
    std::optional<double> confidence;
    std::optional<std::int64_t> sources;
  };
  // The cases are: confidence above 1, confidence below 0, negative sources, an unknown outcome,
  // and a known outcome in the wrong case. Each is refused with a Sqlite error, so the table
  // itself enforces the ranges.
  const Case cases[] = {
      {"shown", 1.5, 1}, {"shown", -0.1, 1}, {"shown", 0.5, -1}, {"clicked", 0.5, 1}, {"Shown", 0.5, 1},
  };
  for (const auto& c : cases) {
    auto r = store().record_interjection_outcome(n, "task", c.outcome, c.confidence, c.sources, 1000);
    ASSERT_FALSE(r) << c.outcome;
    EXPECT_TRUE(r.error().is<error::Sqlite>());
  }
  // No refused call leaves a row behind.
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM interjection_outcomes"), 0);
}

TEST_F(InterjectionOutcomes, HeldBackOnlyWhileItIsTheNodesLatestOutcome) {
  struct Event {
    int node;  // index into the nodes below; -1 for none
    const char* outcome;
    std::int64_t at;
  };
  struct Case {
    const char* name;
    std::vector<Event> events;
    std::int64_t since;
    std::vector<int> expected;  // node indexes, newest first
  };
  // The tie cases share a timestamp, and the row inserted later, with the higher id, decides the
  // node's latest outcome. In "newest first", the order follows at_ms: node 1 at 3000, then node 2
  // at 2000, then node 0 at 1000.
  const std::vector<Case> cases = {
      {"held then shown", {{0, "held_back", 1000}, {0, "shown", 2000}}, 0, {}},
      {"shown then held", {{0, "shown", 1000}, {0, "held_back", 2000}}, 0, {0}},
      {"later outcome before since still counts", {{0, "held_back", 1000}, {0, "dismissed", 1200}}, 1100, {}},
      {"same time, higher id shown", {{0, "held_back", 1000}, {0, "shown", 1000}}, 0, {}},
      {"same time, higher id held", {{0, "shown", 1000}, {0, "held_back", 1000}}, 0, {0}},
      {"anonymous is never listed", {{-1, "held_back", 1000}}, 0, {}},
      {"older than since", {{0, "held_back", 500}}, 1000, {}},
      {"newest first", {{0, "held_back", 1000}, {1, "held_back", 3000}, {2, "held_back", 2000}}, 0, {1, 2, 0}},
      {"other nodes do not interfere", {{0, "held_back", 1000}, {1, "shown", 5000}}, 0, {0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Both tables are emptied and the nodes recreated for each case, so no outcome or node id from
    // a previous case can affect the listing.
    exec("DELETE FROM interjection_outcomes; DELETE FROM nodes;");
    const NodeId nodes[] = {node("task", "a"), node("task", "b"), node("open_question", "c")};
    for (const auto& e : c.events) {
      // Index -1 becomes an empty optional, recording an anonymous outcome.
      outcome(e.node < 0 ? std::nullopt : std::optional<NodeId>(nodes[e.node]), e.outcome, e.at);
    }
    std::vector<NodeId> expected;
    for (int i : c.expected) expected.push_back(nodes[i]);
    EXPECT_EQ(held_back(c.since), expected);
  }
}

TEST_F(InterjectionOutcomes, HeldBackListsRetiredNodesWithTheirLabelAndHonoursTheLimit) {
  const auto a = node("task", "a task", "A Task");
  const auto b = node("task", "b task");
  const auto c = node("task", "c task");
  // Node b is retired into a but is still listed, under its own label rather than a's.
  retire(b, a);
  outcome(a, "held_back", 1000);
  outcome(b, "held_back", 2000);
  outcome(c, "held_back", 3000);

  // With a limit of 2, only the two newest are kept: c at 3000 and b at 2000. Node a at 1000
  // appears only in the unlimited call.
  auto two = store().held_back_interjections(0, 2);
  ASSERT_TRUE(two) << message_of(two);
  ASSERT_EQ(two->size(), 2u);
  EXPECT_EQ((*two)[0].node_id, c);
  EXPECT_EQ((*two)[1].node_id, b);
  EXPECT_EQ((*two)[1].label, "b task");

  auto all = store().held_back_interjections(0, 20);
  ASSERT_TRUE(all);
  ASSERT_EQ(all->size(), 3u);
  EXPECT_EQ((*all)[2].label, "A Task");
}

}  // namespace
}  // namespace vesk_store::items_testing
