// Semantic interjections over the real socket: the walk's decisions in order with the receipts
// they leave, quiet hours across midnight, one delivery per item however many requests ask at
// once, the package filed for the user, and the signals the settings show.
#include <gtest/gtest.h>

#include <thread>

#include "ask_seed.h"
#include "handler_fixture.h"
#include "socket/interjections/human_package.h"
#include "socket/interjections/quiet_hours.h"
#include "socket/interjections/walk.h"
#include "vesk_daemon/clock.h"
#include "vesk_daemon/relations/compiler_version.h"
#include "vesk_engine_store/receipt.h"
#include "vesk_proto/replies_delivery.h"
#include "vesk_store/interjections/held_back.h"
#include "vesk_store/semantic/state.h"
#include "vesk_testing/wait.h"

namespace vesk_daemon::testing {
namespace {

using vesk_store::semantic_state::StateClass;
using vesk_store::semantic_state::TransitionKind;
using Reply = Response::SemanticInterjection;

// One hour in milliseconds.
constexpr std::int64_t kHourMs = 3'600'000;

// A receipt as (route, reason, retry delay after its decision); the delay is -1 without one.
using TimedReceiptRow = std::tuple<std::int64_t, std::int64_t, std::int64_t>;

// Answers every write with ok and keeps the work scopes and delivery outcomes it was given.
class ScopeRecorder final : public LoopSteps {
 public:
  // Stands in for the loop's write step: it keeps only work-scope and delivery-outcome operations
  // and answers every operation ok without touching the store.
  Response run_write(Daemon&, WriteOp op) override {
    std::lock_guard lock(mutex_);
    if (auto* scope = std::get_if<write_ops::EstablishWorkScope>(&op)) scopes_.push_back(*scope);
    if (auto* outcome = std::get_if<write_ops::RecordDeliveryOutcome>(&op)) outcomes_.push_back(*outcome);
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

 private:
  // Guards both lists: the loop thread appends while the test reads.
  mutable std::mutex mutex_;
  std::vector<write_ops::EstablishWorkScope> scopes_;
  std::vector<write_ops::RecordDeliveryOutcome> outcomes_;
};

class InterjectionTest : public HandlerTest {
 protected:
  // The daemon owns the recorder through the returned pointer; writes_ keeps a raw pointer to it
  // for reading the recorded writes.
  std::unique_ptr<LoopSteps> make_steps() override {
    auto steps = std::make_unique<ScopeRecorder>();
    writes_ = steps.get();
    return steps;
  }

  // Runs body on the loop thread with a MemorySeed over the daemon's store and returns what body
  // returns.
  template <class F>
  auto seed(F body) {
    return on_loop([&](Daemon& daemon) {
      MemorySeed s(daemon.store);
      return body(s);
    });
  }
  void set(std::string_view key, std::string_view value) {
    on_loop([&](Daemon& daemon) {
      EXPECT_TRUE(daemon.store.config_set(key, value, 0));
      return 0;
    });
  }
  // Seeds an item reopened an hour before now, as a commitment unless another class is given.
  MemorySeed::Reopened reopened(std::string_view label, StateClass cls = StateClass::commitment) {
    const std::int64_t at = now_ms() - kHourMs;
    return seed([&](MemorySeed& s) { return s.reopened(label, cls, at); });
  }

  // The defaults are safe to interrupt at hour 12, which is outside the 22 to 7 quiet hours the
  // tests use. A reply of another type fails the test and yields an empty Reply.
  Reply next(bool interruption_safe = true, std::uint8_t local_hour = 12) {
    const auto reply = send(Request::NextSemanticInterjection{interruption_safe, local_hour});
    const auto* next = reply.get_if<Reply>();
    EXPECT_NE(next, nullptr) << reply.debug();
    return next ? *next : Reply{};
  }

  // Returns the transition's receipts in insertion order; the third column is retry_after_ms minus
  // decided_at_ms, or -1 when there is no retry time. For example, a 30-minute hold gives
  // 1,800,000.
  std::vector<TimedReceiptRow> receipts(std::int64_t transition) {
    auto engine = shared_->engine.lock();
    EXPECT_TRUE(engine);
    using Row = std::tuple<std::int64_t, std::int64_t, std::int64_t>;
    auto rows = (*engine)->conn().query<Row>(
        "SELECT route, reason_code, COALESCE(retry_after_ms - decided_at_ms, -1) FROM delivery_receipts "
        "WHERE transition_id = ?1 ORDER BY id",
        transition);
    EXPECT_TRUE(rows) << (rows ? "" : rows.error().message);
    return rows.value_or(std::vector<Row>{});
  }

  ScopeRecorder* writes_ = nullptr;
};

TEST_F(InterjectionTest, AReopenedCommitmentIsDeliveredAndFiledForTheUser) {
  const auto item = reopened("ship the invoice export");
  const auto reply = next();
  EXPECT_EQ(reply.node_id, item.node.value);
  EXPECT_EQ(reply.label, "ship the invoice export");
  EXPECT_EQ(reply.transition, "reopened");
  EXPECT_EQ(reply.state_class, "commitment");
  EXPECT_FALSE(reply.unavailable);
  // The package is filed before the reply, so its id can be inspected right away.
  ASSERT_TRUE(reply.package_id);

  std::optional<vesk_engine_store::PackageInspection> package;
  {
    auto engine = shared_->engine.lock();
    ASSERT_TRUE(engine);
    package = (*engine)->inspect_package(*reply.package_id).value();
  }
  ASSERT_TRUE(package);
  // BLAKE3 of "semantic-scope:" and the state's key, as b3sum computes it.
  EXPECT_EQ(package->scope_key_hash, "43f63d23ac6b0f0bee96641c45425038403ba0f84526ee456d64ca44e8407d93");
  EXPECT_EQ(package->compiler_version, compiler_version());
  EXPECT_EQ(package->policy_version, "delivery-v1+base");
  // 2,592,000,000 ms is 30 days of 86,400,000 ms.
  EXPECT_EQ(package->expires_at_ms, package->created_at_ms + 2'592'000'000);
  EXPECT_EQ(package->token_cost, 6u);
  EXPECT_EQ(package->node_ids, (std::vector<std::int64_t>{item.node.value}));
  EXPECT_EQ(package->state_ids.size(), 1u);
  EXPECT_EQ(package->sighting_ids.size(), 1u);
  EXPECT_EQ(package->transition_ids, (std::vector<std::int64_t>{item.transition}));
  ASSERT_EQ(package->deliveries.size(), 1u);
  EXPECT_EQ(package->deliveries[0].destination, "human");
  EXPECT_EQ(package->deliveries[0].route_reason, 13);

  // The pending receipt of the delivery, and the user's work scope, waited for before the reply.
  EXPECT_EQ(receipts(item.transition), (std::vector<TimedReceiptRow>{{3, 13, -1}}));
  const auto scopes = writes_->scopes();
  ASSERT_EQ(scopes.size(), 1u);
  // The work scope is the user's: its key is the package's scope hash, and its hint names the task
  // but no directory.
  EXPECT_EQ(scopes[0].actor, write_ops::ScopeActor::user);
  EXPECT_EQ(scopes[0].stable_key, package->scope_key_hash);
  EXPECT_EQ(scopes[0].hint.task_id, item.node.value);
  EXPECT_EQ(scopes[0].hint.cwd, std::nullopt);
}

TEST_F(InterjectionTest, EachDecisionHoldsTheItemWithItsReason) {
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, std::string>> settings;
    std::optional<std::string> muted_kind;
    std::optional<std::string> learned_off;
    bool interruption_safe;
    std::uint8_t local_hour;
    std::int64_t reason;
  };
  // Every setting here lets delivery through, with a daily limit of 2, a 30-minute retry and blank
  // quiet hours; each case adds only the overrides for its cause.
  const std::vector<std::pair<std::string, std::string>> open_policy = {
      {"delivery.human.enabled", "true"},         {"delivery.human.reopened", "true"},
      {"delivery.human.daily_limit", "2"},        {"delivery.hold.retry_minutes", "30"},
      {"delivery.human.quiet_start_hour", ""},    {"delivery.human.quiet_end_hour", ""}};
  // Overrides are appended after the open policy and written in that order, so a repeated key
  // takes its later value.
  const auto with = [&](std::vector<std::pair<std::string, std::string>> more) {
    auto all = open_policy;
    all.insert(all.end(), more.begin(), more.end());
    return all;
  };
  // Each case also meets every earlier cause that comes later in the order, so the first match shows.
  const std::vector<Case> cases = {
      {"human delivery off", with({{"delivery.human.enabled", "false"}}), "task", "commitment", false, 23, 10},
      {"reopened items off", with({{"delivery.human.reopened", "false"}}), "task", "commitment", false, 23, 10},
      {"muted kind", with({{"delivery.human.quiet_start_hour", "22"}, {"delivery.human.quiet_end_hour", "7"}}),
       "task", "commitment", false, 23, 6},
      {"quiet hours", with({{"delivery.human.quiet_start_hour", "22"}, {"delivery.human.quiet_end_hour", "7"},
                            {"delivery.human.daily_limit", "0"}}),
       std::nullopt, "commitment", false, 23, 5},
      {"daily limit reached", with({{"delivery.human.daily_limit", "0"}}), std::nullopt, "commitment", false, 12, 7},
      {"unsafe to interrupt", open_policy, std::nullopt, "commitment", false, 12, 8},
      {"learned switch", open_policy, std::nullopt, "commitment", true, 12, 14},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    on_loop([&](Daemon& daemon) {
      for (const auto& [key, value] : c.settings) EXPECT_TRUE(daemon.store.config_set(key, value, 0));
      // The task kind is muted or unmuted in every case, so a stance set by one case does not
      // reach the next.
      EXPECT_TRUE(daemon.store.set_interjection_kind_stance(
          "task", c.muted_kind ? std::optional<std::string_view>("muted") : std::nullopt, 0));
      return 0;
    });
    {
      auto engine = shared_->engine.lock();
      ASSERT_TRUE(engine);
      // Learned policy is reset each case, and the commitment switch is set to 0 only where a case
      // asks for it.
      ASSERT_TRUE((*engine)->reset_policy());
      if (c.learned_off) {
        ASSERT_TRUE((*engine)->set_policy("human.reopened." + *c.learned_off, 0, "proposal", 0));
      }
    }
    // Earlier items are held until their retry time, so only this one is met.
    const auto item = reopened(std::string("item for ") + c.name);
    // An empty Reply means nothing was delivered; the single receipt shows the hold, its reason
    // and the 30-minute retry.
    EXPECT_EQ(next(c.interruption_safe, c.local_hour), Reply{});
    EXPECT_EQ(receipts(item.transition), (std::vector<TimedReceiptRow>{{0, c.reason, 30 * 60'000}}));
  }
}

TEST_F(InterjectionTest, EveryEligibleItemIsHeldWhenInterruptingIsUnsafe) {
  const auto first = reopened("renew the certificate");
  const auto second = reopened("why does the build flake", StateClass::open_question);
  const auto third = reopened("waiting on legal", StateClass::blocker);
  // Every class is held with reason 8. No retry setting is written in this test, and the holds
  // show a 60-minute retry.
  EXPECT_EQ(next(false), Reply{});
  for (const auto& item : {first, second, third}) {
    EXPECT_EQ(receipts(item.transition), (std::vector<TimedReceiptRow>{{0, 8, 60 * 60'000}}));
  }
  // With nothing delivered, no work scope is written.
  EXPECT_TRUE(writes_->scopes().empty());
}

TEST_F(InterjectionTest, TheBudgetCountsConfirmedDeliveriesSinceUtcMidnight) {
  const std::int64_t now = now_ms();
  {
    auto engine = shared_->engine.lock();
    ASSERT_TRUE(engine);
    // Two receipts delivered to the user at now, for transitions that are not seeded, use up
    // today's budget. Both seeded items are then held with reason 7, so the limit in force here is
    // 2.
    for (const std::int64_t t : {9001, 9002}) {
      ASSERT_TRUE((*engine)->record({t, vesk_types::delivery::ReceiptRoute::delivered_human, 2, now, std::nullopt}));
    }
  }
  const auto first = reopened("renew the certificate");
  const auto second = reopened("rotate the keys");
  EXPECT_EQ(next(), Reply{});
  EXPECT_EQ(receipts(first.transition), (std::vector<TimedReceiptRow>{{0, 7, 60 * 60'000}}));
  EXPECT_EQ(receipts(second.transition), (std::vector<TimedReceiptRow>{{0, 7, 60 * 60'000}}));
  // A higher limit lets a later item through; the held ones wait for their retry time.
  set("delivery.human.daily_limit", "3");
  const auto third = reopened("renew the domain");
  EXPECT_EQ(next().node_id, third.node.value);
}

TEST_F(InterjectionTest, QuietHoursWrapPastMidnight) {
  set("delivery.human.quiet_start_hour", "22");
  set("delivery.human.quiet_end_hour", "7");
  set("delivery.hold.retry_minutes", "0");
  const auto item = reopened("send the quarterly report");
  struct Case {
    std::uint8_t hour;
    bool delivered;
  };
  for (const Case c : {Case{23, false}, Case{6, false}, Case{22, false}, Case{7, true}}) {
    SCOPED_TRACE(static_cast<int>(c.hour));
    EXPECT_EQ(next(true, c.hour).package_id.has_value(), c.delivered);
  }
  // Hours 23, 6 and 22 are each held as quiet (reason 5, no delay); hour 7 delivers.
  EXPECT_EQ(receipts(item.transition),
            (std::vector<TimedReceiptRow>{{0, 5, 0}, {0, 5, 0}, {0, 5, 0}, {3, 13, -1}}));

  // As a rule: the end hour is outside, equal hours are never quiet, a missing hour never.
  DeliveryPolicy policy;
  policy.quiet_start_hour = 22;
  policy.quiet_end_hour = 7;
  // With 22 to 7 the span wraps past midnight: hour 0 is quiet, while 21 is before the start.
  EXPECT_TRUE(socket::quiet_at(policy, 0));
  EXPECT_FALSE(socket::quiet_at(policy, 21));
  policy.quiet_start_hour = 9;
  policy.quiet_end_hour = 17;
  EXPECT_TRUE(socket::quiet_at(policy, 9));
  EXPECT_FALSE(socket::quiet_at(policy, 17));
  EXPECT_FALSE(socket::quiet_at(policy, 23));
  policy.quiet_end_hour = 9;
  // When the start equals the end, no hour of the day is quiet.
  for (std::uint8_t hour = 0; hour < 24; ++hour) EXPECT_FALSE(socket::quiet_at(policy, hour));
  policy.quiet_end_hour.reset();
  EXPECT_FALSE(socket::quiet_at(policy, 9));
}

TEST_F(InterjectionTest, OnlyReopenedCommitmentsBlockersAndOpenQuestionsAreConsidered) {
  const std::int64_t at = now_ms() - kHourMs;
  const auto transitions = seed([&](MemorySeed& s) {
    std::vector<std::int64_t> ids;
    const auto n = s.node("issue", "payments outage");
    const auto sighting = s.sight(n, s.frame(at, kEditor), at);
    // Only a reopened commitment, blocker or open question is a candidate: reopened decisions and
    // beliefs, and a resolved commitment, are skipped and leave no receipt, not even a hold,
    // though interrupting is unsafe.
    ids.push_back(s.transition("decision", StateClass::decision, TransitionKind::reopened, n, {sighting}, at));
    ids.push_back(s.transition("belief", StateClass::belief, TransitionKind::reopened, n, {sighting}, at));
    ids.push_back(s.transition("resolved", StateClass::commitment, TransitionKind::resolved, n, {sighting}, at));
    return ids;
  });
  EXPECT_EQ(next(false), Reply{});
  for (const auto t : transitions) EXPECT_TRUE(receipts(t).empty()) << t;
}

TEST_F(InterjectionTest, AnItemWhoseNewestSightingIsExcludedIsNotRaised) {
  const std::int64_t at = now_ms() - kHourMs;
  const auto item = seed([&](MemorySeed& s) { return s.reopened("vault rotation", StateClass::blocker, at, kVault); });
  {
    auto held = shared_->blocklist.lock();
    ASSERT_TRUE(held);
    **held = std::make_shared<const vesk_store::blocklist::Blocklist>(std::vector<vesk_store::blocklist::Rule>{
        {.pattern = "com.vault", .allow = false, .kind = vesk_store::blocklist::RuleKind::bundle_id}});
  }
  EXPECT_EQ(next(), Reply{});
  // An excluded item is skipped without a receipt rather than held.
  EXPECT_TRUE(receipts(item.transition).empty());
}

TEST_F(InterjectionTest, TwoRequestsAtOnceDeliverTheItemOnce) {
  reopened("ship the invoice export");
  std::vector<Response> replies(2);
  std::vector<std::thread> clients;
  for (auto& reply : replies) {
    // Both requests go out on their own threads at once; exactly one of them is delivered the
    // item.
    clients.emplace_back([&] { reply = send(Request::NextSemanticInterjection{true, 12}); });
  }
  for (auto& client : clients) client.join();
  int delivered = 0;
  for (const auto& reply : replies) {
    ASSERT_TRUE(reply.is<Reply>()) << reply.debug();
    delivered += reply.get_if<Reply>()->package_id ? 1 : 0;
  }
  EXPECT_EQ(delivered, 1);
  // Nor is an item still open with the user offered again later.
  EXPECT_EQ(next(), Reply{});
  EXPECT_EQ(send(Request::RecentDeliveries{}).get_if<Response::RecentDeliveries>()->deliveries.size(), 1u);
}

TEST_F(InterjectionTest, WaitingForTheWorkScopeHoldsNoLock) {
  const auto item = reopened("ship the invoice export");
  hold_writes();
  Response reply;
  std::thread asking([&] { reply = send(Request::NextSemanticInterjection{true, 12}); });
  // The asking thread waits on its queued work scope, which stays held until it is released.
  EXPECT_TRUE(vesk_testing::wait_until([&] { return daemon_->write_rx.len() == 1; }));
  // The item is filed before the wait, and the stores it walked are free for others.
  EXPECT_EQ(receipts(item.transition), (std::vector<TimedReceiptRow>{{3, 13, -1}}));
  EXPECT_TRUE(send(Request::InterjectionSignals{}).is<Response::InterjectionSignals>());
  EXPECT_TRUE(send(Request::PolicyStatus{}).is<Response::PolicyStatus>());
  release_writes();
  asking.join();
  ASSERT_TRUE(reply.is<Reply>()) << reply.debug();
  EXPECT_EQ(reply.get_if<Reply>()->node_id, item.node.value);
}

TEST_F(InterjectionTest, NothingToRaiseAndAFailingLedgerAreToldApart) {
  EXPECT_EQ(next(), Reply{});
  {
    auto engine = shared_->engine.lock();
    ASSERT_TRUE(engine);
    // Dropping the receipts table makes the walk fail, and the reply is then marked unavailable
    // instead of coming back empty.
    ASSERT_TRUE((*engine)->conn().exec("DROP TABLE delivery_receipts"));
  }
  Reply unavailable;
  unavailable.unavailable = true;
  EXPECT_EQ(next(), unavailable);
}

// The walk itself, at times of the test's choosing.
class InterjectionWalkTest : public InterjectionTest {
 protected:
  // Runs the walk on the test thread with a store reader, the engine held under its lock and an
  // empty rule set, at hour 12 and the given time.
  socket::interjections::WalkResult walk_at(std::int64_t now, bool safe = true) {
    auto store = reader();
    auto engine = shared_->engine.lock();
    EXPECT_TRUE(engine);
    const vesk_store::blocklist::Blocklist rules;
    return socket::interjections::walk(store, **engine, rules, {safe, 12, now});
  }
};

TEST_F(InterjectionWalkTest, AHoldIsRespectedUntilItsRetryTime) {
  const auto item = reopened("send the quarterly report");
  const std::int64_t ten = now_ms();
  // An unsafe walk holds the item for an hour and leaves one receipt.
  EXPECT_TRUE(std::holds_alternative<socket::interjections::NothingToDeliver>(walk_at(ten, false)));
  EXPECT_EQ(receipts(item.transition).size(), 1u);
  // Skipped, without a new receipt, until the hour is over; met again once it is.
  EXPECT_TRUE(std::holds_alternative<socket::interjections::NothingToDeliver>(walk_at(ten + kHourMs - 1)));
  EXPECT_EQ(receipts(item.transition).size(), 1u);
  EXPECT_TRUE(std::holds_alternative<socket::interjections::Delivered>(walk_at(ten + kHourMs)));
}

TEST_F(InterjectionWalkTest, ATransitionSevenDaysOldIsHeldAsStale) {
  const auto item = reopened("renew the certificate");
  auto store = reader();
  // Reads the item's creation time from the store, so the walk can be run exactly kStaleAfterMs
  // later.
  const std::int64_t created = store.recent_semantic_differentials_of_kind(0, 1, {}).value().at(0).created_at_ms;
  EXPECT_TRUE(std::holds_alternative<socket::interjections::NothingToDeliver>(
      walk_at(created + socket::interjections::kStaleAfterMs)));
  // At exactly kStaleAfterMs the item counts as stale: it is held with reason 4 and a 60-minute
  // retry.
  EXPECT_EQ(receipts(item.transition), (std::vector<TimedReceiptRow>{{0, 4, 60 * 60'000}}));
}

TEST_F(InterjectionTest, SignalsCountOutcomesStancesAndHeldBackItems) {
  const std::int64_t now = now_ms();
  // now minus now modulo 86,400,000 is the start of the current UTC day.
  const std::int64_t midnight = now - now % 86'400'000;
  on_loop([&](Daemon& daemon) {
    MemorySeed s(daemon.store);
    const auto n = s.node("issue", "flaky build");
    // Of the three shown outcomes, only the one at now - 1000 falls after midnight; the one eight
    // days back is outside the default count, so shown counts 2.
    EXPECT_TRUE(daemon.store.record_interjection_outcome(n, "task", "shown", std::nullopt, std::nullopt, now - 1000));
    EXPECT_TRUE(daemon.store.record_interjection_outcome(n, "task", "shown", std::nullopt, std::nullopt, midnight - 1));
    EXPECT_TRUE(daemon.store.record_interjection_outcome(n, "task", "shown", std::nullopt, std::nullopt,
                                                         now - 8 * 86'400'000));
    for (int i = 0; i < 25; ++i) {
      const auto held = s.node("issue", "held item " + std::to_string(i));
      // Item i is recorded at now - 2000 - i, so item 0 is the newest of the 25.
      EXPECT_TRUE(daemon.store.record_interjection_outcome(held, "blocker", "held_back", 0.5, 3, now - 2000 - i));
    }
    EXPECT_TRUE(daemon.store.set_interjection_kind_stance("task", "muted", now));
    return 0;
  });
  const auto reply = send(Request::InterjectionSignals{});
  const auto* signals = reply.get_if<Response::InterjectionSignals>();
  ASSERT_NE(signals, nullptr) << reply.debug();
  EXPECT_EQ(signals->shown_today, 1);
  EXPECT_EQ(signals->counts, (std::vector<std::pair<std::string, std::int64_t>>{{"held_back", 25}, {"shown", 2}}));
  EXPECT_EQ(signals->stances, (std::vector<std::pair<std::string, std::string>>{{"task", "muted"}}));
  // Only 20 of the 25 held-back items are listed, newest first.
  ASSERT_EQ(signals->held_back.size(), 20u);
  EXPECT_EQ(signals->held_back[0].label, "held item 0");
  EXPECT_EQ(signals->held_back[0].confidence, 0.5);
  EXPECT_EQ(signals->held_back[0].sources, 3);

  // With a since of now - 1500, only the outcome shown at now - 1000 is counted; the held-back
  // ones are all older.
  const auto since = send(Request::InterjectionSignals{now - 1500});
  EXPECT_EQ(since.get_if<Response::InterjectionSignals>()->counts,
            (std::vector<std::pair<std::string, std::int64_t>>{{"shown", 1}}));
}

}  // namespace
}  // namespace vesk_daemon::testing
