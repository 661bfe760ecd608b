// What the packages point at in user.db, and the removal of packages whose references are gone.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "engine_fixture.h"

namespace vesk_engine_store::testing {
namespace {

// Each test gets its own TempEngine and a store opened on it; `store` is optional because an
// EngineStore exists only once `open` has succeeded, and `emplace` then moves it in.
class PackageReconcile : public ::testing::Test {
 protected:
  void SetUp() override {
    auto s = engine.open();
    // A failed ASSERT in SetUp stops the test before its body runs, so no test ever reaches an
    // empty `store`.
    ASSERT_TRUE(s) << s.error().message();
    store.emplace(std::move(*s));
  }
  Connection& conn() { return store->conn(); }

  // Writes one package through the store's delivery path, with a fixed scope, fixed versions and
  // one "budget" omission; `transitions` are the transition ids that the delivery covers.
  void record(std::string id, std::vector<std::int64_t> nodes, std::vector<std::int64_t> frames,
              std::vector<std::int64_t> transitions) {
    PackageManifest m;
    m.package_id = std::move(id);
    m.scope_key_hash = "scope";
    m.compiler_version = "c";
    m.policy_version = "p";
    m.node_ids = std::move(nodes);
    m.frame_ids = std::move(frames);
    m.omissions = {{"budget", 1}};
    m.features = {};
    // Adds one feature row per node id, so a package recorded without nodes has no feature rows.
    for (std::int64_t n : m.node_ids) m.features.push_back({"node", n, 1, 0, 0, 0, false});
    auto r = store->record_package_delivery_with_transitions(m, {false, 12, 100}, transitions);
    ASSERT_TRUE(r) << r.error().message();
  }
  // An assignment of a hold-out experiment; nothing in the system writes these yet.
  void assign(std::string_view package_id, std::int64_t transition_id) {
    // OR IGNORE lets a second `assign` in the same test reuse the single 'exp' experiment instead
    // of failing on a duplicate.
    exec_ok(conn(), "INSERT OR IGNORE INTO attention_experiments VALUES ('exp', 'delivery-v1+base', 500, 1000)");
    // The 64-character column repeats one letter picked by transition_id % 20, so ids 11 and 12
    // give runs of 'l' and 'm'; ids that differ by 20 give the same text.
    exec_ok(conn(), "INSERT INTO attention_assignments VALUES ('exp', '" + std::string(64, 'a' + transition_id % 20) +
                        "', '" + std::string(package_id) + "', " + std::to_string(transition_id) +
                        ", 'agent', 1, 0, 10, 42, 'no_delivery', 500)");
  }
  std::vector<std::string> packages() {
    // Sorted by id, so tests can compare the result against literal vectors; a failed query counts
    // as a non-fatal failure and yields an empty list.
    auto ids = conn().query<std::string>("SELECT package_id FROM context_packages ORDER BY package_id");
    EXPECT_TRUE(ids);
    return ids ? *ids : std::vector<std::string>{};
  }

  TempEngine engine;
  std::optional<EngineStore> store;
};

// References are collected from every package into one set per kind: node 2, held by both "a" and
// "b", appears once. Transitions come from covered deliveries (10, 11) and from assignments (12).
// The four item kinds that `record` cannot write are inserted directly.
TEST_F(PackageReconcile, ReferencesGatherEveryKindAndTransition) {
  record("a", {1, 2}, {3}, {10});
  record("b", {2}, {}, {11});
  assign("b", 12);
  exec_ok(conn(), "INSERT INTO context_package_items VALUES ('b', 'state', 4), ('b', 'message', 5), "
                  "('b', 'sighting', 6), ('b', 'contradiction', 7)");
  auto refs = store->package_references();
  ASSERT_TRUE(refs) << refs.error().message();
  PackageReferences expected;
  expected.nodes = {1, 2};
  expected.states = {4};
  expected.frames = {3};
  expected.messages = {5};
  expected.sightings = {6};
  expected.contradictions = {7};
  expected.transitions = {10, 11, 12};
  EXPECT_EQ(*refs, expected);
}

TEST_F(PackageReconcile, EverythingStillPresentKeepsEveryPackage) {
  record("a", {1, 2}, {3}, {10});
  assign("a", 11);
  auto refs = store->package_references();
  ASSERT_TRUE(refs);
  // Reconciling against the references just read removes nothing and reports a count of 0.
  EXPECT_EQ(store->reconcile_packages(*refs).value(), 0u);
  EXPECT_EQ(packages(), (std::vector<std::string>{"a"}));
}

// With empty reference sets, every package that points at anything goes, whether through an item,
// a covered transition or an assignment. Only "empty" points at nothing, so 3 of the 4 packages
// are removed.
TEST_F(PackageReconcile, EmptySetsRemoveEveryPackageWithAReference) {
  record("items", {1}, {}, {});
  record("covered", {}, {}, {10});
  record("assigned", {}, {}, {});
  assign("assigned", 11);
  record("empty", {}, {}, {});
  // The receipt is for transition 10, which belongs to the removed "covered" package; this shows
  // that reconcile leaves receipts alone even then.
  ASSERT_TRUE(store->record({10, ReceiptRoute::held, 4, 1, std::nullopt}));
  const std::int64_t receipts = rows(conn(), "delivery_receipts");

  EXPECT_EQ(store->reconcile_packages({}).value(), 3u);
  EXPECT_EQ(packages(), (std::vector<std::string>{"empty"}));
  // The cascades take everything hanging from a removed package; receipts are not touched here.
  for (const char* t : {"context_package_items", "context_package_item_features", "attention_assignments",
                        "context_package_delivery_transitions"}) {
    EXPECT_EQ(rows(conn(), t), 0) << t;
  }
  // The one omission row and the one delivery row left belong to "empty", since `record` writes
  // one of each per package.
  EXPECT_EQ(rows(conn(), "context_package_omissions"), 1);
  EXPECT_EQ(rows(conn(), "context_package_deliveries"), 1);
  EXPECT_EQ(rows(conn(), "delivery_receipts"), receipts);
}

// Each case drops one reference that only "a" holds. Exactly one package is removed, and "other"
// survives because it refers only to node 1.
TEST_F(PackageReconcile, OneMissingReferenceOfAnyKindRemovesThePackage) {
  struct Case {
    const char* name;
    void (*drop)(PackageReferences&);
  };
  const std::vector<Case> cases = {
      {"a node", [](PackageReferences& r) { r.nodes.erase(2); }},
      {"a frame", [](PackageReferences& r) { r.frames.erase(3); }},
      {"a covered transition only", [](PackageReferences& r) { r.transitions.erase(10); }},
      {"an assignment's transition", [](PackageReferences& r) { r.transitions.erase(11); }},
      {"a frame id present only as a node", [](PackageReferences& r) {
         r.frames.erase(3);
         r.nodes.insert(3);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Deleting the packages cascades to their rows; the experiment is cleared too, so `assign`
    // starts each case from an empty table.
    exec_ok(conn(), "DELETE FROM context_packages; DELETE FROM attention_experiments;");
    record("a", {1, 2}, {3}, {10});
    assign("a", 11);
    record("other", {1}, {}, {});
    auto refs = store->package_references();
    ASSERT_TRUE(refs);
    c.drop(*refs);
    EXPECT_EQ(store->reconcile_packages(*refs).value(), 1u);
    EXPECT_EQ(packages(), (std::vector<std::string>{"other"}));
  }
}

TEST_F(PackageReconcile, ItemOfAnUnknownKindRemovesItsPackage) {
  // A kind outside the six can only come from a hand-edited file; it can never be confirmed.
  record("odd", {}, {}, {});
  exec_ok(conn(), "PRAGMA ignore_check_constraints = ON; INSERT INTO context_package_items VALUES ('odd', 'other', 1);"
                  "PRAGMA ignore_check_constraints = OFF;");
  auto refs = store->package_references();
  ASSERT_TRUE(refs);
  EXPECT_EQ(*refs, PackageReferences{});
  EXPECT_EQ(store->reconcile_packages(*refs).value(), 1u);
  EXPECT_TRUE(packages().empty());
}

}  // namespace
}  // namespace vesk_engine_store::testing
