// The application's deliveries to the user, their outcomes and the learned policy, over the real
// socket: what each writes to the delivery database and what it leaves for the main loop.
#include <gtest/gtest.h>

#include "handler_fixture.h"
#include "socket/interjections/human_package.h"
#include "vesk_daemon/package_ids.h"
#include "vesk_engine_store/receipt.h"
#include "vesk_proto/replies_delivery.h"
#include "vesk_testing/wait.h"

namespace vesk_daemon::testing {
namespace {

using vesk_testing::wait_until;
using vesk_types::delivery::ReceiptRoute;

// Answers every write with ok and keeps the work scopes and delivery outcomes it was given.
class WriteRecorder final : public LoopSteps {
 public:
  // Answers every write with ok. All writes are counted, so a test can tell the loop has taken
  // everything queued before a given write.
  Response run_write(Daemon&, WriteOp op) override {
    std::lock_guard lock(mutex_);
    if (auto* scope = std::get_if<write_ops::EstablishWorkScope>(&op)) scopes_.push_back(*scope);
    if (auto* outcome = std::get_if<write_ops::RecordDeliveryOutcome>(&op)) outcomes_.push_back(*outcome);
    ++seen_;
    return Response::ok();
  }
  std::vector<write_ops::EstablishWorkScope> scopes() const {
    std::lock_guard lock(mutex_);
    return scopes_;
  }
  std::vector<write_ops::RecordDeliveryOutcome> outcomes() const {
    std::lock_guard lock(mutex_);
    return outcomes_;
  }
  std::size_t seen() const {
    std::lock_guard lock(mutex_);
    return seen_;
  }

 private:
  // Guards the lists and the count: the loop thread appends while the test reads.
  mutable std::mutex mutex_;
  std::vector<write_ops::EstablishWorkScope> scopes_;
  std::vector<write_ops::RecordDeliveryOutcome> outcomes_;
  std::size_t seen_ = 0;
};

using ReceiptRow = std::tuple<std::int64_t, std::int64_t>;  // route, reason

// BLAKE3 of "vesk-human-search-scope-v1" and one zero byte, as b3sum computes it.
constexpr std::string_view kHumanSearchScope = "f73e915af3ad51d148008e81c01ab53e4740ff3592613fa010a9bd5779e27aab";

class HumanDeliveryTest : public HandlerTest {
 protected:
  // writes_ points into the steps the rig owns, so it stays valid only while the rig lives, until
  // TearDown stops it.
  std::unique_ptr<LoopSteps> make_steps() override {
    auto steps = std::make_unique<WriteRecorder>();
    writes_ = steps.get();
    return steps;
  }

  // Rows come back in insertion order for one transition. Direct deliveries file their receipt
  // under the negated node id, as the first test queries it.
  std::vector<ReceiptRow> receipts(std::int64_t transition) {
    auto engine = shared_->engine.lock();
    EXPECT_TRUE(engine);
    auto rows = (*engine)->conn().query<ReceiptRow>(
        "SELECT route, reason_code FROM delivery_receipts WHERE transition_id = ?1 ORDER BY id", transition);
    EXPECT_TRUE(rows) << (rows ? "" : rows.error().message);
    return rows.value_or(std::vector<ReceiptRow>{});
  }
  std::optional<vesk_engine_store::PackageInspection> package(const std::string& id) {
    auto engine = shared_->engine.lock();
    EXPECT_TRUE(engine);
    return (*engine)->inspect_package(id).value();
  }
  // A package delivered to the user covering the transitions, as an interjection files it.
  std::string offered(std::vector<std::int64_t> transitions) {
    // The package id comes from the scope and the transition ids, so the same transitions always
    // give the same id.
    auto manifest = socket::human_manifest("scope", "delivery-v1+base", 1'000);
    manifest.state_ids = transitions;
    manifest.package_id = context_package_id_from_ids("scope", PackageItemIds{{}, manifest.state_ids, {}, {}, {}, {}}, {});
    auto engine = shared_->engine.lock();
    EXPECT_TRUE(engine);
    // EXPECT rather than ASSERT, because this helper returns a value and an ASSERT cannot end it.
    EXPECT_TRUE(socket::file_for_human(**engine, manifest, transitions, 1'000));
    return manifest.package_id;
  }

  WriteRecorder* writes_ = nullptr;
};

// Only the exact route "human" files a package; "Human" gets a receipt like any other route.
// Receipts carry route 0 and a reason code set per reason string in the table, with 11 for an
// unknown reason.
TEST_F(HumanDeliveryTest, TheHumanRouteFilesAPackageAndAnyOtherAReceipt) {
  struct Case {
    std::string route;
    std::string reason;
    std::int64_t node;
    std::optional<ReceiptRow> receipt;  // none: a package is filed instead
  };
  const std::vector<Case> cases = {
      {"human", "held_budget", 41, std::nullopt},
      {"hold", "held_budget", 42, ReceiptRow{0, 7}},
      {"hold", "interrupted_human", 43, ReceiptRow{0, 2}},
      {"blocked", "something new", 44, ReceiptRow{0, 11}},
      {"Human", "delivered_agent", 45, ReceiptRow{0, 1}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.route + "/" + c.reason);
    const auto reply = send(Request::RecordHumanDelivery{c.node, 750, c.route, c.reason});
    const auto* delivered = reply.get_if<Response::HumanDelivery>();
    ASSERT_NE(delivered, nullptr) << reply.debug();
    if (c.receipt) {
      EXPECT_EQ(delivered->package_id, std::nullopt);
      EXPECT_EQ(receipts(-c.node), (std::vector<ReceiptRow>{*c.receipt}));
      continue;
    }
    ASSERT_TRUE(delivered->package_id);
    const auto filed = package(*delivered->package_id);
    ASSERT_TRUE(filed);
    EXPECT_EQ(filed->scope_key_hash, kHumanSearchScope);
    EXPECT_EQ(filed->policy_version, "delivery-v1+base");
    EXPECT_EQ(filed->node_ids, (std::vector<std::int64_t>{c.node}));
    // A filed package expires 2,592,000,000 ms, or 30 days, after it is created.
    EXPECT_EQ(filed->expires_at_ms, filed->created_at_ms + 2'592'000'000);
    ASSERT_EQ(filed->features.size(), 1u);
    EXPECT_EQ(filed->features[0].item_kind, "node");
    EXPECT_EQ(filed->features[0].open_id, c.node);
    EXPECT_EQ(filed->features[0].score_millis, 750);
    ASSERT_EQ(filed->deliveries.size(), 1u);
    // Reason 13 is recorded for every human route, whatever reason was sent.
    EXPECT_EQ(filed->deliveries[0].route_reason, 13);
    EXPECT_TRUE(receipts(-c.node).empty());
    // The same node again is the same package.
    const auto again = send(Request::RecordHumanDelivery{c.node, 750, c.route, c.reason});
    // Repeating a node returns the same package id, so no second package is filed.
    EXPECT_EQ(again.get_if<Response::HumanDelivery>()->package_id, delivered->package_id);
  }
  // Every request left the user's search scope for the main loop.
  ASSERT_TRUE(wait_until([&] { return writes_->scopes().size() == cases.size() + 1; }));
  for (const auto& scope : writes_->scopes()) {
    EXPECT_EQ(scope.stable_key, kHumanSearchScope);
    EXPECT_EQ(scope.actor, write_ops::ScopeActor::user);
    EXPECT_EQ(scope.hint.task_id, std::nullopt);
  }
}

// "dismissed" leaves each receipt at (3, 13); "shown" also adds a (2, 2) confirmation. first
// advances by 10, so the cases use transitions 500/501 and then 510/511.
TEST_F(HumanDeliveryTest, ShownConfirmsEveryPendingReceiptAndEachOutcomeIsQueued) {
  struct Case {
    std::string outcome;
    std::vector<ReceiptRow> after;
  };
  const std::vector<Case> cases = {
      {"dismissed", {{3, 13}}},
      {"shown", {{3, 13}, {2, 2}}},
  };
  std::int64_t first = 500;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.outcome);
    const std::vector<std::int64_t> transitions = {first, first + 1};
    first += 10;
    const auto id = offered(transitions);
    const std::size_t before = writes_->outcomes().size();
    EXPECT_EQ(send(Request::RecordHumanOutcome{id, c.outcome}), Response::ok(c.outcome));
    for (const auto t : transitions) EXPECT_EQ(receipts(t), c.after) << t;
    // Outcomes reach the loop asynchronously: one for each transition, arriving in transition
    // order.
    ASSERT_TRUE(wait_until([&] { return writes_->outcomes().size() == before + 2; }));
    const auto outcomes = writes_->outcomes();
    for (std::size_t i = 0; i < 2; ++i) {
      EXPECT_EQ(outcomes[before + i].transition_id, transitions[i]);
      EXPECT_EQ(outcomes[before + i].package_id, id);
      EXPECT_EQ(outcomes[before + i].outcome, c.outcome);
      EXPECT_EQ(outcomes[before + i].actor, "human");
    }
  }
}

TEST_F(HumanDeliveryTest, AnOutcomeOfAPackageWithoutTransitionsIsQueuedOnce) {
  const auto reply = send(Request::RecordHumanDelivery{7, 900, "human", "interrupted_human"});
  // A direct human delivery files a package with no transitions, so its outcome is queued once,
  // with no transition id.
  const auto id = *reply.get_if<Response::HumanDelivery>()->package_id;
  EXPECT_EQ(send(Request::RecordHumanOutcome{id, "opened"}), Response::ok("opened"));
  ASSERT_TRUE(wait_until([&] { return writes_->outcomes().size() == 1; }));
  EXPECT_EQ(writes_->outcomes()[0].transition_id, std::nullopt);
}

TEST_F(HumanDeliveryTest, AnUnknownPackageQueuesNothing) {
  EXPECT_EQ(error_text(send(Request::RecordHumanOutcome{"ctx_unknown", "shown"})), "no such delivered context package");
  // A later write proves the loop has taken everything queued before it.
  (void)send(Request::Dedupe{false});
  ASSERT_TRUE(wait_until([&] { return writes_->seen() == 1; }));
  EXPECT_TRUE(writes_->outcomes().empty());
}

TEST_F(HumanDeliveryTest, PolicyStatusShowsTheLearnedSwitchesUntilTheyAreReset) {
  EXPECT_EQ(send(Request::PolicyStatus{}), Response(Response::PolicyStatus{"delivery-v1+base", {}}));
  {
    auto engine = shared_->engine.lock();
    ASSERT_TRUE(engine);
    ASSERT_TRUE((*engine)->set_policy("human.reopened.commitment", 0, "proposal", 10));
    ASSERT_TRUE((*engine)->set_policy("human.reopened.blocker", 1, "proposal", 11));
    ASSERT_TRUE((*engine)->set_policy("human.reopened.open_question", 0, "founder", 12));
  }
  const auto status = send(Request::PolicyStatus{});
  const auto* policy = status.get_if<Response::PolicyStatus>();
  ASSERT_NE(policy, nullptr) << status.debug();
  EXPECT_NE(policy->policy_version, "delivery-v1+base");
  EXPECT_TRUE(policy->policy_version.starts_with("delivery-v1+"));
  // Parameters are listed sorted by name, not in the order they were set; the second set_policy
  // argument, 0 or 1, comes back as false or true.
  EXPECT_EQ(policy->params, (std::vector<std::tuple<std::string, bool, std::int64_t, std::string>>{
                                {"human.reopened.blocker", true, 11, "proposal"},
                                {"human.reopened.commitment", false, 10, "proposal"},
                                {"human.reopened.open_question", false, 12, "founder"}}));

  // Reset reports how many parameters it cleared; once cleared, the version returns to the base
  // and a second reset clears zero.
  EXPECT_EQ(send(Request::ResetLearnedPolicy{}), Response::ok("3 learned parameter(s) cleared"));
  EXPECT_EQ(send(Request::PolicyStatus{}), Response(Response::PolicyStatus{"delivery-v1+base", {}}));
  EXPECT_EQ(send(Request::ResetLearnedPolicy{}), Response::ok("0 learned parameter(s) cleared"));
}

TEST_F(HumanDeliveryTest, ThePeerMustBeVerifiedForEveryWriteButNotForTheStatus) {
  // With the peer untrusted, every write is refused, while PolicyStatus and RecentDeliveries are
  // still answered.
  check_->trusted = false;
  EXPECT_TRUE(send(Request::RecordHumanDelivery{1, 1, "human", "x"}).is<Response::Error>());
  EXPECT_TRUE(send(Request::ResetLearnedPolicy{}).is<Response::Error>());
  EXPECT_TRUE(send(Request::NextSemanticInterjection{true, 12}).is<Response::Error>());
  EXPECT_TRUE(send(Request::PolicyStatus{}).is<Response::PolicyStatus>());
  EXPECT_EQ(send(Request::RecentDeliveries{}).get_if<Response::RecentDeliveries>()->deliveries.size(), 0u);
}

}  // namespace
}  // namespace vesk_daemon::testing
