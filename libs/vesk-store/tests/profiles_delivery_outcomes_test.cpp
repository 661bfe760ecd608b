// Delivery outcomes: validated appends, the ledger of one package, and engagement per class.

#include <algorithm>
#include <string>
#include <vector>

#include "feedback_fixture.h"
#include "vesk_store/profiles/delivery_outcome.h"
#include "vesk_store/semantic/state_class.h"

namespace vesk_store::feedback_testing {
namespace {

using delivery::ClassEngagement;
using delivery::DeliveryOutcome;
using semantic_state::StateClass;

// Tests that pass a transition id call semantic_world first, because an outcome that cites a
// transition with no row is refused by the database (see the id 42 case below).
class DeliveryOutcomes : public FeedbackFixture {
 protected:
  // States 1 (commitment, superseded by 2), 2 (commitment, current), 3 (blocker); transitions 1
  // and 2 lead to states 1 and 2, transition 3 to state 3.
  static void semantic_world() {
    // The ids are fixed so that tests can pass transition ids 1, 2 and 3 literally; states go in
    // before the transitions that point at them.
    exec(
        "INSERT INTO semantic_states (id, stable_key, state_class, predicate, value, status, authority, "
        "valid_from_ms, compiler_version, created_at_ms, epistemic_status) VALUES "
        "(1, 'k1', 'commitment', 'lifecycle', 'open', 'superseded', 'observed', 0, 'c1', 0, 'supported'),"
        "(2, 'k1', 'commitment', 'lifecycle', 'resolved', 'current', 'observed', 1, 'c1', 1, 'supported'),"
        "(3, 'k3', 'blocker', 'blocking', 'active', 'current', 'observed', 0, 'c1', 0, 'supported');"
        "INSERT INTO semantic_transitions (id, stable_key, transition_kind, prior_state_id, current_state_id, "
        "admission_reason, compiler_version, created_at_ms) VALUES "
        "(1, 'k1', 'created', NULL, 1, 'admitted_transition', 'c1', 0),"
        "(2, 'k1', 'resolved', 1, 2, 'admitted_transition', 'c1', 1),"
        "(3, 'k3', 'created', NULL, 3, 'admitted_transition', 'c1', 0);");
  }

  // Returns the new outcome id, or -1 after a failed expectation, so a refused append is reported
  // here and also shows up as a bad id in any later comparison.
  static std::int64_t record(std::string_view package, std::optional<std::int64_t> transition,
                             std::string_view destination, std::string_view outcome, std::int64_t at) {
    auto r = store().record_delivery_outcome(package, transition, destination, outcome, at);
    EXPECT_TRUE(r.has_value()) << message_of(r);
    return r.value_or(-1);
  }
};

// Package ids are trimmed before the emptiness check, so "  " counts as empty, while destination
// and outcome must match exactly: " human" and "Agent" are refused.
TEST_F(DeliveryOutcomes, RefusalsNameTheBadValue) {
  semantic_world();
  struct Case {
    std::string_view package;
    std::string_view destination;
    std::string_view outcome;
    std::string_view message;
  };
  // Where a row has several bad fields, the message shows the check order: package first (row 2
  // has all three bad), then destination (row 5 also has a bad outcome), then outcome.
  const std::vector<Case> cases = {
      {"  ", "human", "shown", "invalid semantic state: semantic state delivery package id is empty"},
      {"", "Agent", "closed", "invalid semantic state: semantic state delivery package id is empty"},
      {"pkg-1", "Agent", "shown", "invalid semantic state: unknown delivery destination Agent"},
      {"pkg-1", " human", "shown", "invalid semantic state: unknown delivery destination  human"},
      {"pkg-1", "both", "closed", "invalid semantic state: unknown delivery destination both"},
      {"pkg-1", "human", "closed", "invalid semantic state: unknown delivery outcome closed"},
      {"pkg-1", "agent", "Used", "invalid semantic state: unknown delivery outcome Used"},
      {"pkg-1", "agent", "", "invalid semantic state: unknown delivery outcome "},
  };
  for (const auto& c : cases) {
    // Transition 1 exists, so only the string checks can refuse these calls.
    auto r = store().record_delivery_outcome(c.package, 1, c.destination, c.outcome, kNow);
    EXPECT_EQ(message_of(r), c.message);
    // error() is only read on a failed result.
    if (!r) {
      EXPECT_TRUE(r.error().is<error::InvalidSemanticState>());
    }
  }
  // A transition that does not exist is refused by the database.
  auto missing = store().record_delivery_outcome("pkg-1", 42, "human", "shown", kNow);
  // The strings pass validation, so this refusal comes from a database constraint and arrives as a
  // Sqlite error, not InvalidSemanticState.
  ASSERT_FALSE(missing.has_value());
  EXPECT_TRUE(missing.error().is<error::Sqlite>()) << missing.error().debug();
  // No refused call, from either kind of check, left a row behind.
  EXPECT_EQ(scalar("SELECT count(*) FROM delivery_outcomes"), 0);
}

// No semantic_world here: outcomes without a transition need no states.
TEST_F(DeliveryOutcomes, EveryOutcomeAndDestinationIsAccepted) {
  std::int64_t last = 0;
  for (std::string_view destination : {"agent", "human"}) {
    for (std::string_view outcome : {"shown", "opened", "dismissed", "auto_closed", "muted", "used"}) {
      const auto id = record("pkg", std::nullopt, destination, outcome, kNow);
      EXPECT_GT(id, last);
      last = id;
    }
  }
  // Two destinations times six outcomes gives the 12 rows, and each id was larger than the one
  // before.
  EXPECT_EQ(scalar("SELECT count(*) FROM delivery_outcomes WHERE transition_id IS NULL"), 12);
}

TEST_F(DeliveryOutcomes, PackageLedgerIsTrimmedAndInTimeOrder) {
  semantic_world();
  // Stored trimmed, so the count below finds it under 'pkg-a'.
  record("  pkg-a\t", 2, "human", "dismissed", 300);
  record("pkg-a", std::nullopt, "agent", "used", 100);
  record("pkg-a", 2, "human", "shown", 300);  // same time: by id
  record("pkg-b", 3, "human", "shown", 50);
  EXPECT_EQ(scalar("SELECT count(*) FROM delivery_outcomes WHERE package_id = 'pkg-a'"), 3);

  // The lookup key is trimmed the same way as the stored one.
  auto rows = store().delivery_outcomes_for_package(" pkg-a \n");
  ASSERT_TRUE(rows.has_value()) << message_of(rows);
  // The row at 100 comes first although it was written second; the two rows at 300 keep their
  // insertion order, dismissed before shown.
  const std::vector<DeliveryOutcome> expected = {
      {"agent", "used", 100}, {"human", "dismissed", 300}, {"human", "shown", 300}};
  EXPECT_EQ(*rows, expected);
  // An unknown package gives an empty list, not an error.
  EXPECT_TRUE(store().delivery_outcomes_for_package("pkg-c").value().empty());
  // Forgetting the transition's state takes its outcomes with it.
  exec("DELETE FROM semantic_states WHERE id = 2");
  // Both rows at 300 cite transition 2, which leads to state 2; only the agent row without a
  // transition is left.
  EXPECT_EQ(store().delivery_outcomes_for_package("pkg-a").value(), (std::vector<DeliveryOutcome>{{"agent", "used", 100}}));
}

// Expected counts traced: commitment has packages p1, p2 and p3, giving 3, of which p1 (opened)
// and p3 (used) give 2; blocker has only p4, giving 1, and its dismissed and muted add nothing, so
// 0.
TEST_F(DeliveryOutcomes, HumanEngagementPerClass) {
  semantic_world();
  // Commitment: p1 shown then opened (counts once in both), p2 only shown, p3 used through the
  // superseded version's transition (its current state is still a commitment).
  record("p1", 2, "human", "shown", 1000);
  record("p1", 2, "human", "opened", 1001);
  record("p2", 2, "human", "shown", 1002);
  record("p3", 1, "human", "used", 1003);
  // Blocker: p4 dismissed and muted.
  record("p4", 3, "human", "dismissed", 1000);
  record("p4", 3, "human", "muted", 1004);
  // Not counted: agent deliveries, outcomes without a transition, outcomes before `since`.
  record("p5", 3, "agent", "used", 1000);
  record("p6", std::nullopt, "human", "opened", 1000);
  // One millisecond before the cutoff, while the rows at exactly 1000 are counted, so the cutoff
  // is inclusive.
  record("p7", 3, "human", "opened", 999);

  auto rows = store().human_delivery_engagement(1000);
  ASSERT_TRUE(rows.has_value()) << message_of(rows);
  // Sorted so the check does not depend on the order rows come back in; the expected list puts
  // commitment before blocker, which is their order as StateClass values.
  std::sort(rows->begin(), rows->end(),
            [](const ClassEngagement& a, const ClassEngagement& b) { return a.state_class < b.state_class; });
  const std::vector<ClassEngagement> expected = {{StateClass::commitment, 3, 2}, {StateClass::blocker, 1, 0}};
  EXPECT_EQ(*rows, expected);

  // A cutoff after every outcome yields no rows at all, rather than rows with zero counts.
  EXPECT_TRUE(store().human_delivery_engagement(2000).value().empty());
}

}  // namespace
}  // namespace vesk_store::feedback_testing
