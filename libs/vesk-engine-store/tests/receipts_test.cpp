// Receipts: the latest decision of a transition, suppression at its boundaries, confirmed offers,
// counting deliveries and dropping the receipts of vanished transitions.

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "engine_fixture.h"

namespace vesk_engine_store::testing {
namespace {

// One file for the suite: every test works on transition ids of its own.
class Receipts : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    engine_ = std::make_unique<TempEngine>();
    auto s = engine_->open();
    ASSERT_TRUE(s) << s.error().message();
    store_ = std::make_unique<EngineStore>(std::move(*s));
  }
  // The store is dropped before the TempEngine, so the database closes before its HOME and key go
  // away.
  static void TearDownTestSuite() {
    store_.reset();
    engine_.reset();
  }
  static EngineStore& store() { return *store_; }
  // count() returns -1 when the query fails, so a failure never passes for zero receipts.
  static std::int64_t receipts_of(std::int64_t transition_id) {
    return count(store_->conn(),
                 "SELECT COUNT(*) FROM delivery_receipts WHERE transition_id = " + std::to_string(transition_id));
  }
  static void record_ok(const Receipt& r) {
    auto ok = store_->record(r);
    ASSERT_TRUE(ok) << ok.error().message();
  }

  static inline std::unique_ptr<TempEngine> engine_;
  static inline std::unique_ptr<EngineStore> store_;
};

// Receipt fields: transition_id, route, reason_code, decided_at_ms, retry_after_ms.
struct SuppressionCase {
  const char* name;
  std::vector<Receipt> receipts;  // transition ids are filled in per case
  std::int64_t now_ms;
  bool suppressed;
};

// Only the latest decision matters. Held suppresses only while now is before retry_after_ms, so
// 999 is suppressed and 1000 is not. Offered never suppresses; either delivery does. Latest means
// the greatest decided_at_ms, then the last row appended.
TEST_F(Receipts, SuppressionFollowsTheLatestReceipt) {
  const std::vector<SuppressionCase> cases = {
      {"no receipt", {}, 500, false},
      {"held until 1000, asked at 999", {{0, ReceiptRoute::held, 4, 10, 1000}}, 999, true},
      {"held until 1000, asked at 1000", {{0, ReceiptRoute::held, 4, 10, 1000}}, 1000, false},
      {"held without a retry time", {{0, ReceiptRoute::held, 7, 10, std::nullopt}}, 5, false},
      {"offered", {{0, ReceiptRoute::offered, 12, 10, std::nullopt}}, 20, false},
      {"delivered to the agent", {{0, ReceiptRoute::delivered_agent, 0, 10, std::nullopt}}, 20, true},
      {"delivered to the user", {{0, ReceiptRoute::delivered_human, 1, 10, std::nullopt}}, 20, true},
      {"the newest decision counts, not the newest row",
       {{0, ReceiptRoute::delivered_agent, 0, 50, std::nullopt}, {0, ReceiptRoute::offered, 12, 40, std::nullopt}}, 60, true},
      {"held again after an offer", {{0, ReceiptRoute::offered, 12, 10, std::nullopt}, {0, ReceiptRoute::held, 4, 20, 100}}, 50, true},
      // Same decision time: the row appended last wins.
      {"tie: offered then held", {{0, ReceiptRoute::offered, 12, 30, std::nullopt}, {0, ReceiptRoute::held, 4, 30, 900}}, 40, true},
      {"tie: held then offered", {{0, ReceiptRoute::held, 4, 30, 900}, {0, ReceiptRoute::offered, 12, 30, std::nullopt}}, 40, false},
  };
  // Each case gets its own id from 1001 upward, so receipts of earlier cases never count.
  std::int64_t id = 1000;
  for (const SuppressionCase& c : cases) {
    SCOPED_TRACE(c.name);
    ++id;
    for (Receipt r : c.receipts) {
      r.transition_id = id;
      record_ok(r);
    }
    auto s = store().suppressed(id, c.now_ms);
    ASSERT_TRUE(s) << s.error().message();
    EXPECT_EQ(*s, c.suppressed);
  }
}

// With no receipt to confirm, the upgrade is a successful false.
TEST_F(Receipts, UpgradeWithoutReceiptReturnsFalseAndWritesNothing) {
  auto up = store().upgrade_receipt(2001, ReceiptRoute::offered, ReceiptRoute::delivered_agent, 1, 10);
  ASSERT_TRUE(up);
  EXPECT_FALSE(*up);
  EXPECT_EQ(receipts_of(2001), 0);
  EXPECT_FALSE(store().suppressed(2001, 10).value());
}

// The upgrade appends a row, leaving 2. The repeat finds the latest route is no longer offered and
// returns false without writing.
TEST_F(Receipts, ConfirmedOfferIsSuppressedAndAppliedOnce) {
  record_ok({2002, ReceiptRoute::offered, 12, 100, std::nullopt});
  EXPECT_FALSE(store().suppressed(2002, 200).value());
  EXPECT_TRUE(store().upgrade_receipt(2002, ReceiptRoute::offered, ReceiptRoute::delivered_agent, 1, 150).value());
  EXPECT_TRUE(store().suppressed(2002, 200).value());
  EXPECT_FALSE(store().upgrade_receipt(2002, ReceiptRoute::offered, ReceiptRoute::delivered_agent, 1, 160).value());
  EXPECT_EQ(receipts_of(2002), 2);
}

// The new row takes the later of the two times: 50 requested against the confirmed 80 gives 80,
// with route 2 and the passed reason 2.
TEST_F(Receipts, UpgradeIsNeverDatedBeforeTheReceiptItConfirms) {
  record_ok({2003, ReceiptRoute::offered, 13, 80, std::nullopt});
  EXPECT_TRUE(store().upgrade_receipt(2003, ReceiptRoute::offered, ReceiptRoute::delivered_human, 2, 50).value());
  using Row = std::tuple<std::int64_t, std::int64_t, std::int64_t, std::optional<std::int64_t>>;
  auto latest = store().conn().one<Row>(
      "SELECT route, reason_code, decided_at_ms, retry_after_ms FROM delivery_receipts WHERE transition_id = 2003 "
      "ORDER BY id DESC LIMIT 1");
  ASSERT_TRUE(latest && *latest);
  EXPECT_EQ(**latest, (Row{2, 2, 80, std::nullopt}));
  // The latest route is now 2, so the same confirmation finds nothing to upgrade.
  EXPECT_FALSE(store().upgrade_receipt(2003, ReceiptRoute::offered, ReceiptRoute::delivered_human, 2, 50).value());
  EXPECT_EQ(receipts_of(2003), 2);
}

// The latest route is held, not the expected offered, so nothing is written.
TEST_F(Receipts, UpgradeFromAnotherRouteIsRefused) {
  record_ok({2004, ReceiptRoute::held, 4, 10, 500});
  EXPECT_FALSE(store().upgrade_receipt(2004, ReceiptRoute::offered, ReceiptRoute::delivered_agent, 1, 20).value());
  EXPECT_EQ(receipts_of(2004), 1);
}

// Counts distinct transitions with a row of the route at or after the time, whatever came later.
// Since t: 3001 once (despite two rows and a later hold) and 3004, giving 2. Since t + 6: only
// 3004, giving 1.
TEST_F(Receipts, DeliveredSinceCountsEachTransitionOnce) {
  const ReceiptRoute route = ReceiptRoute::delivered_human;
  // Far in the future of the other tests' times, so that only these rows count.
  const std::int64_t t = 9'000'000'000'000;
  record_ok({3001, ReceiptRoute::delivered_human, 13, t, std::nullopt});
  record_ok({3001, ReceiptRoute::delivered_human, 13, t + 5, std::nullopt});
  record_ok({3001, ReceiptRoute::held, 4, t + 9, std::nullopt});       // a later decision of another route
  record_ok({3002, ReceiptRoute::delivered_human, 13, t - 1, std::nullopt});  // before the day
  record_ok({3003, ReceiptRoute::delivered_agent, 0, t + 1, std::nullopt});   // another route
  record_ok({3004, ReceiptRoute::delivered_human, 1, t + 100, std::nullopt});
  EXPECT_EQ(store().delivered_since(route, t).value(), 2u);
  EXPECT_EQ(store().delivered_since(route, t + 6).value(), 1u);
  EXPECT_EQ(store().delivered_since(ReceiptRoute::delivered_agent, t).value(), 1u);
}

TEST_F(Receipts, RouteOutsideTheCodesIsRefusedByTheTable) {
  // Route 4 lies outside the CHECK's 0 to 3, so the table rejects the insert and the error is an
  // SQLite one.
  auto r = store().record({4001, static_cast<ReceiptRoute>(4), 0, 10, std::nullopt});
  ASSERT_FALSE(r);
  EXPECT_TRUE(r.error().is<vesk_store::error::Sqlite>());
  EXPECT_EQ(receipts_of(4001), 0);
}

// Uses its own TempEngine so the shared suite's receipts stay untouched.
TEST(ReceiptReconcile, DropsEveryReceiptOfTransitionsThatNoLongerExist) {
  TempEngine engine;
  auto store = engine.open();
  ASSERT_TRUE(store);
  using enum ReceiptRoute;
  for (Receipt r : std::vector<Receipt>{{5, held, 4, 1, 10},       {5, offered, 12, 2, {}}, {7, delivered_agent, 0, 3, {}},
                                        {7, held, 4, 4, {}},       {7, delivered_human, 1, 5, {}},
                                        {-3, held, 9, 6, {}}}) {
    ASSERT_TRUE(store->record(r));
  }
  // reconcile keeps receipts of the listed transitions and returns how many it deleted: three for
  // 7 plus one for -3 gives 4.
  EXPECT_EQ(store->reconcile({5}).value(), 4u);
  auto left = store->conn().query<std::int64_t>("SELECT transition_id FROM delivery_receipts");
  ASSERT_TRUE(left);
  EXPECT_EQ(*left, (std::vector<std::int64_t>{5, 5}));
  EXPECT_EQ(store->reconcile({5}).value(), 0u);
  // An empty list keeps nothing, so the two receipts of 5 go as well.
  EXPECT_EQ(store->reconcile({}).value(), 2u);
  EXPECT_EQ(rows(store->conn(), "delivery_receipts"), 0);
}

}  // namespace
}  // namespace vesk_engine_store::testing
