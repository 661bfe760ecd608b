// Context packages: recording once with items, features and omissions, deliveries with their
// receipts, the refusal of a reused id, inspection and the listing of recent deliveries.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "engine_fixture.h"

namespace vesk_engine_store::testing {
namespace {

using vesk_types::delivery::kReasonAgentContext;
using vesk_types::delivery::kReasonHumanDelivery;

// Each test gets its own TempEngine, so every table starts empty and row counts are absolute.
class Packages : public ::testing::Test {
 protected:
  void SetUp() override {
    auto s = engine.open();
    ASSERT_TRUE(s) << s.error().message();
    // store is filled only after a successful open. If open fails, the ASSERT ends SetUp first and
    // the test body does not run.
    store.emplace(std::move(*s));
  }
  Connection& conn() { return store->conn(); }

  // A failing ASSERT inside this void helper returns only from the helper, though the failure is
  // still recorded for the test.
  void record_ok(const PackageManifest& m, const PackageDelivery& d, std::vector<std::int64_t> transitions = {}) {
    auto r = store->record_package_delivery_with_transitions(m, d, transitions);
    ASSERT_TRUE(r) << r.error().message();
  }
  PackageInspection inspect(std::string_view id) {
    auto p = store->inspect_package(id);
    EXPECT_TRUE(p && *p) << (p ? "absent" : p.error().message());
    // Returns a default inspection when the package is absent or the call failed, so later field
    // comparisons fail instead of dereferencing nothing.
    return p && *p ? **p : PackageInspection{};
  }
  // Every row of every package table, to show that a refused call wrote nothing.
  std::vector<std::int64_t> table_sizes() {
    // Sizes are kept in the fixed table order below, so two snapshots compare element by element.
    std::vector<std::int64_t> sizes;
    for (const char* t : {"context_packages", "context_package_items", "context_package_item_features",
                          "context_package_omissions", "context_package_deliveries",
                          "context_package_delivery_transitions", "delivery_receipts"}) {
      sizes.push_back(rows(conn(), t));
    }
    return sizes;
  }

  TempEngine engine;
  std::optional<EngineStore> store;
};

// Base manifest: two nodes and one frame as items, one real omission plus a zero-count one that is
// not stored, and two node features. expires_at_ms is 2,592,000,000 ms, that is 30 days, after
// creation.
PackageManifest manifest(std::string id = "pkg-1") {
  PackageManifest m;
  m.package_id = std::move(id);
  m.scope_key_hash = "scope-a";
  m.compiler_version = "compiler-3";
  m.policy_version = "delivery-v1+base";
  m.created_at_ms = 1'000;
  m.expires_at_ms = 1'000 + 2'592'000'000;
  m.token_cost = 420;
  m.node_ids = {11, 12};
  m.frame_ids = {31};
  m.omissions = {{"budget", 3}, {"stale", 0}};
  // Feature fields in order: kind, open_id, score_millis, rank, tier, section, truncated.
  m.features = {{"node", 12, 900, 0, 1, 0, false}, {"node", 11, 750, 1, 1, 0, true}};
  return m;
}

// Fields: to a human, reason, delivered_at_ms. Inspection reports this reason as 12.
constexpr PackageDelivery AGENT{false, kReasonAgentContext, 5'000};

TEST_F(Packages, NewPackageStoresItemsFeaturesAndNonZeroOmissions) {
  PackageManifest m = manifest();
  m.state_ids = {21};
  m.message_ids = {41};
  m.sighting_ids = {51};
  m.contradiction_ids = {61};
  m.features.push_back({"state", 21, 500, 0, 2, 1, false});
  // Items total 7: two nodes plus one each of state, frame, message, sighting and contradiction.
  record_ok(m, AGENT, {5, 9});

  EXPECT_EQ(rows(conn(), "context_package_items"), 7);
  // Only "budget" is stored; the "stale" omission has count 0.
  EXPECT_EQ(rows(conn(), "context_package_omissions"), 1);

  PackageInspection p = inspect("pkg-1");
  EXPECT_EQ(p.package_id, "pkg-1");
  EXPECT_EQ(p.scope_key_hash, "scope-a");
  EXPECT_EQ(p.compiler_version, "compiler-3");
  EXPECT_EQ(p.policy_version, "delivery-v1+base");
  EXPECT_EQ(p.created_at_ms, 1'000);
  EXPECT_EQ(p.expires_at_ms, 1'000 + 2'592'000'000);
  EXPECT_EQ(p.token_cost, 420u);
  EXPECT_EQ(p.node_ids, (std::vector<std::int64_t>{11, 12}));
  EXPECT_EQ(p.state_ids, (std::vector<std::int64_t>{21}));
  EXPECT_EQ(p.frame_ids, (std::vector<std::int64_t>{31}));
  EXPECT_EQ(p.message_ids, (std::vector<std::int64_t>{41}));
  EXPECT_EQ(p.sighting_ids, (std::vector<std::int64_t>{51}));
  EXPECT_EQ(p.contradiction_ids, (std::vector<std::int64_t>{61}));
  EXPECT_EQ(p.transition_ids, (std::vector<std::int64_t>{5, 9}));
  EXPECT_EQ(p.omissions, (std::vector<Omission>{{"budget", 3}}));
  EXPECT_EQ(p.deliveries, (std::vector<InspectedDelivery>{{"agent", 12, 5'000}}));
  // By section, then rank.
  EXPECT_EQ(p.features, (std::vector<ItemFeature>{{"node", 12, 900, 0, 1, 0, false},
                                                   {"node", 11, 750, 1, 1, 0, true},
                                                   {"state", 21, 500, 0, 2, 1, false}}));
  // One receipt per covered transition (5 and 9), both with route 3, offered.
  EXPECT_EQ(p.receipts, (std::vector<InspectedReceipt>{{3, 12, 5'000}, {3, 12, 5'000}}));
}

// A second call with an equal manifest is accepted as the same package. Items and omissions
// compare as sets, so order and duplicates make no difference.
TEST_F(Packages, RecordingTheSamePackageAgainAddsADeliveryAndReceipts) {
  record_ok(manifest(), AGENT, {5});
  PackageManifest again = manifest();
  again.node_ids = {12, 11, 12};  // order and duplicates do not matter
  again.omissions = {{"stale", 0}, {"budget", 3}};
  again.features = {{"node", 11, 1, 9, 9, 9, false}, {"node", 13, 1, 2, 0, 0, false}};  // not compared
  // A new time adds a second delivery rather than hitting the UNIQUE key.
  record_ok(again, {false, kReasonAgentContext, 6'000}, {5});

  PackageInspection p = inspect("pkg-1");
  EXPECT_EQ(p.deliveries, (std::vector<InspectedDelivery>{{"agent", 12, 5'000}, {"agent", 12, 6'000}}));
  EXPECT_EQ(p.receipts, (std::vector<InspectedReceipt>{{3, 12, 5'000}, {3, 12, 6'000}}));
  EXPECT_EQ(p.node_ids, (std::vector<std::int64_t>{11, 12}));
  // A stored feature is never changed; a feature with a new key is added.
  EXPECT_EQ(p.features, (std::vector<ItemFeature>{{"node", 12, 900, 0, 1, 0, false},
                                                   {"node", 11, 750, 1, 1, 0, true},
                                                   {"node", 13, 1, 2, 0, 0, false}}));
}

// Each change turns the second call into a different package under the same id. It must fail with
// the exact text and leave every table as before.
TEST_F(Packages, ReusedIdDescribingAnotherPackageIsRefusedAndWritesNothing) {
  struct Case {
    const char* text;
    void (*change)(PackageManifest&);
  };
  const std::vector<Case> cases = {
      {"package id reused with a different scope", [](PackageManifest& m) { m.scope_key_hash = "scope-A"; }},
      {"package id reused with different open references", [](PackageManifest& m) { m.node_ids.push_back(13); }},
      {"package id reused with different open references",
       [](PackageManifest& m) { std::swap(m.node_ids, m.state_ids); }},
      {"package id reused with different open references", [](PackageManifest& m) { m.frame_ids.clear(); }},
      {"package id reused with different omissions", [](PackageManifest& m) { m.omissions = {{"budget", 4}}; }},
      {"package id reused with different omissions",
       [](PackageManifest& m) { m.omissions.push_back({"muted", 1}); }},
      // The scope is checked first.
      {"package id reused with a different scope",
       [](PackageManifest& m) {
         m.scope_key_hash = "";
         m.node_ids.clear();
       }},
  };
  record_ok(manifest(), AGENT, {5});
  const auto before = table_sizes();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    PackageManifest m = manifest();
    c.change(m);
    // A human delivery at a new time with a new transition would otherwise add rows to several
    // tables.
    auto r = store->record_package_delivery_with_transitions(m, {true, 1, 7'000}, std::vector<std::int64_t>{5, 6});
    ASSERT_FALSE(r);
    ASSERT_TRUE(r.error().is<vesk_store::error::InvalidContextPackage>()) << r.error().debug();
    EXPECT_EQ(r.error().get<vesk_store::error::InvalidContextPackage>().text, c.text);
    EXPECT_EQ(r.error().message(), std::string("invalid context package: ") + c.text);
    EXPECT_EQ(table_sizes(), before);
  }
}

// The same manifest, delivery and time twice: the UNIQUE key keeps one delivery, the link key
// keeps two links, but each call appends a receipt per transition, giving 4.
TEST_F(Packages, RepeatedDeliveryKeepsOneRowButAppendsReceipts) {
  record_ok(manifest(), AGENT, {5, 9});
  record_ok(manifest(), AGENT, {5, 9});
  EXPECT_EQ(rows(conn(), "context_package_deliveries"), 1);
  EXPECT_EQ(rows(conn(), "context_package_delivery_transitions"), 2);
  EXPECT_EQ(rows(conn(), "delivery_receipts"), 4);
  // The same time to the other destination is another delivery.
  record_ok(manifest(), {true, kReasonHumanDelivery, AGENT.delivered_at_ms}, {5});
  EXPECT_EQ(inspect("pkg-1").deliveries,
            (std::vector<InspectedDelivery>{{"agent", 12, 5'000}, {"human", 13, 5'000}}));
}

// Reasons 12 and 13 give route 3 for either destination. Every other reason in the table routes by
// destination: 2 for human, 1 for agent. No receipt carries a retry time.
TEST_F(Packages, ReceiptRouteFollowsDestinationAndReason) {
  struct Case {
    bool human;
    std::int64_t reason;
    std::int64_t route;  // as stored: 1 delivered to the agent, 2 to the user, 3 offered
  };
  const std::vector<Case> cases = {
      {false, 12, 3}, {true, 13, 3}, {false, 13, 3}, {true, 12, 3},
      {true, 1, 2},   {false, 0, 1}, {false, 11, 1}, {true, 14, 2},
  };
  // t is both the delivery time and a fresh transition id, so each case's receipt is found alone.
  std::int64_t t = 100;
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "human " << c.human << " reason " << c.reason);
    ++t;
    record_ok(manifest(), {c.human, c.reason, t}, {t});
    using Row = std::tuple<std::int64_t, std::int64_t, std::int64_t, std::optional<std::int64_t>>;
    auto receipt = conn().query<Row>("SELECT route, reason_code, decided_at_ms, retry_after_ms FROM delivery_receipts "
                                     "WHERE transition_id = " + std::to_string(t));
    ASSERT_TRUE(receipt);
    EXPECT_EQ(*receipt, (std::vector<Row>{{c.route, c.reason, t, std::nullopt}}));
  }
}

TEST_F(Packages, InspectionOfUnknownAndUndeliveredPackages) {
  // An unknown id is a success holding an empty optional, not an error.
  auto unknown = store->inspect_package("nope");
  ASSERT_TRUE(unknown);
  EXPECT_FALSE(*unknown);

  // A package with no deliveries and a cost the table would refuse: only from a hand-edited file.
  exec_ok(conn(),
          "PRAGMA ignore_check_constraints = ON;"
          "INSERT INTO context_packages VALUES ('bare', 's', 'c', 'p', 7, NULL, -5);"
          "PRAGMA ignore_check_constraints = OFF;"
          "INSERT INTO context_package_items VALUES ('bare', 'node', 3);");
  PackageInspection p = inspect("bare");
  // The -5 stored with checks switched off comes back as 0.
  EXPECT_EQ(p.token_cost, 0u);  // negative reads as 0
  EXPECT_FALSE(p.expires_at_ms);
  EXPECT_EQ(p.node_ids, (std::vector<std::int64_t>{3}));
  EXPECT_TRUE(p.deliveries.empty());
  EXPECT_TRUE(p.transition_ids.empty());
  EXPECT_TRUE(p.receipts.empty());

  // The id is bound exactly as given.
  auto padded = store->inspect_package(" bare");
  ASSERT_TRUE(padded);
  EXPECT_FALSE(*padded);
}

// Transition 5 gets a held receipt directly, then is covered by both packages. The inspection of
// pkg-1 lists all three receipts, including pkg-2's human delivery with reason 1, route 2.
// Transition 77 is left out.
TEST_F(Packages, InspectionShowsEveryReceiptOfTheCoveredTransitions) {
  ASSERT_TRUE(store->record({5, ReceiptRoute::held, 4, 1'000, 2'000}));
  record_ok(manifest("pkg-1"), AGENT, {5});
  record_ok(manifest("pkg-2"), {true, 1, 8'000}, {5});
  ASSERT_TRUE(store->record({77, ReceiptRoute::held, 4, 3'000, std::nullopt}));  // not covered
  EXPECT_EQ(inspect("pkg-1").receipts,
            (std::vector<InspectedReceipt>{{0, 4, 1'000}, {3, 12, 5'000}, {2, 1, 8'000}}));
}

// The features table admits only node and state, so the frame feature is dropped while the call
// still succeeds, leaving 2 rows.
TEST_F(Packages, FeaturesOfOtherKindsAreSkippedWithoutError) {
  PackageManifest m = manifest();
  m.features.push_back({"frame", 31, 1, 1, 1, 1, false});
  record_ok(m, AGENT);
  EXPECT_EQ(rows(conn(), "context_package_item_features"), 2);
  EXPECT_EQ(debug(inspect("pkg-1").features.at(1)),
            "ItemFeature { item_kind: \"node\", open_id: 11, score_millis: 750, rank: 1, tier: 1, section: 0, "
            "truncated: true }");
}

TEST_F(Packages, FailureInsideTheRecordingRollsEverythingBack) {
  // The trigger lets the receipt for transition 5 through and aborts at 666, after earlier rows of
  // the same call were written.
  exec_ok(conn(),
          "CREATE TRIGGER refuse_receipt BEFORE INSERT ON delivery_receipts WHEN NEW.transition_id = 666 "
          "BEGIN SELECT RAISE(ABORT, 'refused'); END;");
  auto r = store->record_package_delivery_with_transitions(manifest(), AGENT, std::vector<std::int64_t>{5, 666});
  ASSERT_FALSE(r);
  EXPECT_TRUE(r.error().is<vesk_store::error::Sqlite>());
  // All seven tables are empty, so the rows written before the abort were rolled back too.
  EXPECT_EQ(table_sizes(), (std::vector<std::int64_t>{0, 0, 0, 0, 0, 0, 0}));
  // autocommit being back on means the failed transaction was closed, not left open.
  EXPECT_TRUE(conn().autocommit());
  // The connection is usable again afterwards.
  record_ok(manifest(), AGENT, {5});
}

// The last two summary fields are the item count and the sum of omission counts. pkg-1 has 2 nodes
// + 1 frame = 3 items and omits 3; pkg-2 has 0 items and omits 2 + 5 = 7.
TEST_F(Packages, RecentDeliveriesNewestFirstWithPackageSizes) {
  record_ok(manifest("pkg-1"), AGENT, {5});
  PackageManifest small = manifest("pkg-2");
  small.node_ids = {};
  small.frame_ids = {};
  small.omissions = {{"budget", 2}, {"stale", 5}};
  small.token_cost = 7;
  small.created_at_ms = 4'000;
  // The human and agent deliveries share a time, so the later row must be listed first.
  record_ok(small, {true, 13, 9'000});
  record_ok(small, {false, 12, 9'000});

  auto recent = store->recent_deliveries(10);
  ASSERT_TRUE(recent) << recent.error().message();
  EXPECT_EQ(*recent, (std::vector<DeliverySummary>{
                         {"pkg-2", "agent", 9'000, 12, 7, 4'000, 0, 7},  // same time: the later row first
                         {"pkg-2", "human", 9'000, 13, 7, 4'000, 0, 7},
                         {"pkg-1", "agent", 5'000, 12, 420, 1'000, 3, 3},
                     }));
  EXPECT_EQ(store->recent_deliveries(2).value().size(), 2u);
}

// The limit is clamped: 0 becomes 1 and anything above 200 becomes 200. An empty store gives an
// empty list.
TEST_F(Packages, RecentDeliveriesLimitIsKeptBetweenOneAndTwoHundred) {
  EXPECT_TRUE(store->recent_deliveries(5).value().empty());
  // 205 deliveries of one package at distinct times; the newest is at 205.
  for (std::int64_t t = 1; t <= 205; ++t) record_ok(manifest(), {false, 12, t});
  const std::vector<std::pair<std::size_t, std::size_t>> cases = {{0, 1}, {1, 1}, {200, 200}, {201, 200}, {1000, 200}};
  for (const auto& [limit, expected] : cases) {
    SCOPED_TRACE(limit);
    auto recent = store->recent_deliveries(limit);
    ASSERT_TRUE(recent);
    ASSERT_EQ(recent->size(), expected);
    EXPECT_EQ(recent->front().delivered_at_ms, 205);
  }
}

}  // namespace
}  // namespace vesk_engine_store::testing
