// The writes that file what agents were handed: packages and their receipts, acknowledgements,
// work scopes, the reconciliation of the delivery ledger and the policy version stored with it.
#include <gtest/gtest.h>

#include <thread>

#include "context_seed.h"
#include "vesk_daemon/clock.h"
#include "vesk_daemon/delivery/reconciliation.h"
#include "vesk_daemon/delivery_policy.h"
#include "vesk_daemon/relations/compiler_version.h"
#include "vesk_engine_store/receipt.h"
#include "vesk_store/semantic/work_scope.h"
#include "vesk_types/delivery_codes.h"

namespace vesk_daemon::testing {
namespace {

using vesk_server::proto::WorkScopeHint;
using vesk_types::delivery::ReceiptRoute;

constexpr std::int64_t kRouteOffered = static_cast<std::int64_t>(ReceiptRoute::offered);
constexpr std::int64_t kRouteDeliveredAgent = static_cast<std::int64_t>(ReceiptRoute::delivered_agent);

class PackageWritesTest : public ContextHandlerTest {
 protected:
  // Deliveries are dated by the request's wall clock, acknowledgements by the loop's: the loop's
  // starts at the same time, so that what was seeded is fresh at both.
  void SetUp() override {
    // The wall clock is set before the base setup runs, so everything the base setup seeds is
    // dated at this same moment.
    clock_.set_wall_ms(vesk_daemon::now_ms());
    ContextHandlerTest::SetUp();
  }

  // The stored package as the delivery database holds it, features included.
  vesk_engine_store::PackageInspection stored(const std::string& package_id) {
    // Runs on the daemon loop under the engine lock, because the engine is shared state that only
    // the loop touches.
    return on_loop([&](Daemon& daemon) {
      auto engine = daemon.shared->engine.lock();
      auto inspected = (*engine)->inspect_package(package_id);
      // Both layers must hold: the call itself must succeed and it must find the package. A
      // failure is recorded here rather than thrown.
      EXPECT_TRUE(inspected && *inspected);
      // On either failure a default inspection is returned, so later checks fail on an empty
      // feature list instead of crashing the test.
      return inspected && *inspected ? **inspected : vesk_engine_store::PackageInspection{};
    });
  }

  // The outcomes recorded for the package, as inspect_context_package reports them.
  std::size_t outcomes(const std::string& package_id) { return filed(package_id).outcomes.size(); }

  // Sends the acknowledgement as a client would and returns the daemon's reply unchanged.
  Response ack(const std::string& package_id) { return send(Request::AckInjection{package_id}); }

  // Moves only the fake wall clock. Tests use it to place an acknowledgement at a chosen distance
  // from the delivery.
  void set_wall_ms(std::int64_t ms) { clock_.set_wall_ms(ms); }
};

TEST_F(PackageWritesTest, APackageIsFiledWithItsItemsFeaturesAndOfferedReceipts) {
  const auto transition = seed_global_context();
  // What the loop is currently serving is read before `inject()`, so the filed package can be
  // checked against exactly what was handed out.
  const auto served_context = on_loop([](Daemon& daemon) { return **daemon.shared->injection.lock(); });
  ASSERT_TRUE(served_context.has_value());
  const auto reply = inject();
  ASSERT_TRUE(reply.package_id.has_value());
  const auto package = filed(*reply.package_id);

  EXPECT_EQ(package.compiler_version, compiler_version());
  EXPECT_EQ(package.policy_version, "delivery-v1+base");
  // The expiry is creation plus 2,592,000,000 ms, which is 30 × 86,400,000 ms, that is, thirty
  // days.
  EXPECT_EQ(package.expires_at_ms, package.created_at_ms + 2'592'000'000);
  EXPECT_EQ(package.token_cost, served_context->tokens);
  // The package stores node ids sorted and without repeats. For example, served nodes [5, 3, 5]
  // are expected as [3, 5].
  std::vector<std::int64_t> nodes;
  for (const auto node : served_context->node_ids) nodes.push_back(node.value);
  std::ranges::sort(nodes);
  nodes.erase(std::unique(nodes.begin(), nodes.end()), nodes.end());
  EXPECT_EQ(package.node_ids, nodes);
  EXPECT_EQ(package.sighting_ids.size(), served_context->sighting_ids.size());
  // Only the one transition the seed made is linked to the package.
  EXPECT_EQ(package.transition_ids, std::vector<std::int64_t>{transition});
  using Delivery = std::tuple<std::string, std::int64_t, std::int64_t>;
  // Exactly one delivery is filed: route "agent", code 12, at the package's creation time.
  EXPECT_EQ(package.deliveries, std::vector<Delivery>({{"agent", 12, package.created_at_ms}}));
  ASSERT_EQ(package.receipts.size(), 1u);
  // Filing alone leaves a single receipt on the offered route. A later acknowledgement adds the
  // delivered-to-agent receipt.
  EXPECT_EQ(std::get<0>(package.receipts[0]), kRouteOffered);

  const auto inspected = stored(*reply.package_id);
  // The stored features are counted against both the served context and the `included` count in
  // the reply, so all three must agree.
  EXPECT_EQ(inspected.features.size(), served_context->features.size());
  EXPECT_EQ(inspected.features.size(), reply.included);
}

TEST_F(PackageWritesTest, OnlyAnIssuedPackageNotYetAcknowledgedIsConfirmed) {
  seed_global_context();
  const auto package_id = inject().package_id.value_or("");
  const auto created = filed(package_id).created_at_ms;
  // The clock is moved one second past creation, well inside the acknowledgement window the next
  // test bounds.
  set_wall_ms(created + 1000);

  struct Case {
    const char* name;
    std::string package_id;
    Response reply;
    std::size_t outcomes_after;
  };
  // Only the first case succeeds. Each later case must leave the issued package's outcome count at
  // 1.
  const Case cases[] = {
      {"the issued package", package_id, Response::ok("1 transition(s) confirmed"), 1},
      {"the same package again", package_id, Response::error("no package to acknowledge"), 1},
      {"a package never issued", "ctx_" + std::string(64, '0'), Response::error("no package to acknowledge"), 1},
      {"an empty id", "", Response::error("no package to acknowledge"), 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Writes are held so that an accepted acknowledgement stays queued, and the test can see it
    // reach the write queue before it runs.
    hold_writes();
    std::optional<Response> reply;
    // The acknowledgement runs on its own thread because `send` blocks until the daemon answers,
    // and the answer needs the held writes released.
    std::thread client([&] { reply = ack(c.package_id); });
    // A refused acknowledgement never reaches the loop; the accepted one waits for it.
    if (error_text(c.reply).empty()) {
      // Exactly one queued write proves that the accepted acknowledgement went through the loop's
      // write path.
      ASSERT_TRUE(vesk_testing::wait_until([&] { return daemon_->write_rx.len() == 1; }));
    }
    release_writes();
    // The join comes before reading `reply`, so the client thread has finished writing it.
    client.join();
    EXPECT_EQ(*reply, c.reply);
    // Outcomes are counted on the issued package in every case, not on `c.package_id`, so a
    // refused duplicate is shown to add nothing.
    EXPECT_EQ(outcomes(package_id), c.outcomes_after);
  }
  const auto receipts = filed(package_id).receipts;
  // Two receipts remain after the loop: the offered one from filing and one added by the single
  // successful acknowledgement.
  ASSERT_EQ(receipts.size(), 2u);
  EXPECT_EQ(std::get<0>(receipts.back()), kRouteDeliveredAgent);
}

TEST_F(PackageWritesTest, AnAcknowledgementIsAcceptedUpToSixtySecondsAfterTheDelivery) {
  seed_global_context();
  struct Case {
    std::int64_t after_ms;
    Response reply;
  };
  // The window is inclusive at 60,000 ms and closed at 60,001 ms. An acknowledgement dated before
  // the delivery (-1 ms) is also refused.
  const Case cases[] = {
      {60'000, Response::ok("1 transition(s) confirmed")},
      {60'001, Response::error("no package to acknowledge")},
      {-1, Response::error("no package to acknowledge")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.after_ms);
    // Each case hands out context again, so each acknowledgement has a fresh delivery to measure
    // from.
    const auto package_id = inject().package_id.value_or("");
    // The delivery write must be filed before its timestamp can be read back.
    wait_for_writes();
    // The latest agent delivery is this hand-out's.
    const auto delivered = std::get<2>(filed(package_id).deliveries.back());
    // The acknowledgement is dated relative to the delivery. For example, a delivery at T and the
    // case 60,001 place the acknowledgement at T + 60,001, which is refused.
    set_wall_ms(delivered + c.after_ms);
    EXPECT_EQ(ack(package_id), c.reply);
  }
}

TEST_F(PackageWritesTest, OnlyAnAgentDeliveryIsConfirmed) {
  struct Case {
    const char* name;
    bool human;
    bool confirmed;
  };
  const Case cases[] = {{"delivered to the agent", false, true}, {"shown to the person only", true, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto confirmed = on_loop([&, now = clock_.wall_ms()](Daemon& daemon) {
      auto engine = daemon.shared->engine.lock();
      vesk_engine_store::PackageManifest manifest;
      // Each case gets a distinct package id, so the human and agent packages do not collide in
      // the engine.
      manifest.package_id = std::string("ctx_") + (c.human ? "human" : "agent");
      manifest.scope_key_hash = global_agent_scope_hash();
      manifest.created_at_ms = now;
      const vesk_engine_store::PackageDelivery delivery{
          .human = c.human,
          .route_reason = c.human ? vesk_types::delivery::kReasonHumanDelivery : vesk_types::delivery::kReasonAgentContext,
          .delivered_at_ms = now};
      // The delivery is recorded with no transitions. Only the human flag and route reason differ
      // between the cases.
      EXPECT_TRUE((*engine)->record_package_delivery_with_transitions(manifest, delivery, {}));
      // The confirmation is tried 10 ms after delivery, inside the window, so only the kind of
      // delivery can decide the outcome.
      const auto result = confirm_agent_delivery(**engine, manifest.package_id, now + 10);
      EXPECT_TRUE(result.has_value());
      // The outer result reports whether the call worked. A present inner value means a package
      // was confirmed.
      return result && result->has_value();
    });
    EXPECT_EQ(confirmed, c.confirmed);
  }
}

TEST_F(PackageWritesTest, WorkScopesAreAnchoredToWhatExists) {
  const auto [session_read_last, task] = on_loop([now = clock_.wall_ms()](Daemon& daemon) {
    ContextSeed seed(daemon.store, now);
    // The session read most recently wins, not the one made last.
    const auto read_last = seed.session("claude", "s-1", 2'000);
    // The codex session is created after the claude one but was read earlier (1,000 against
    // 2,000), so it must lose when a session is looked up without an agent.
    seed.session("codex", "s-1", 1'000);
    // Linking a repo node to the claude session at a working directory gives that session the
    // project the first case expects.
    seed.seen_in_session(seed.node("repo", "vesk"), "claude", "s-1", "/home/me/vesk", 2'000);
    return std::pair{read_last, seed.node("task", "Ship it").value};
  });

  struct Case {
    const char* name;
    WorkScopeHint hint;
    std::optional<std::int64_t> session;
    std::optional<std::int64_t> task;
    std::string specificity;
  };
  // When the session id is given without an agent it resolves to the most recently read session. A
  // task that is missing (999,999) or a session nobody knows leaves the scope "unresolved" with no
  // ids.
  const Case cases[] = {
      {"a session of any agent, with its project", scope_of(std::nullopt, "s-1", std::nullopt), session_read_last, std::nullopt,
       "session_project"},
      {"an existing task", scope_of("claude", std::nullopt, "/tmp/x", task), std::nullopt, task, "explicit"},
      {"a task that does not exist", scope_of("claude", std::nullopt, "/tmp/y", 999'999), std::nullopt,
       std::nullopt, "unresolved"},
      {"a session nobody knows", scope_of("claude", "s-unknown", std::nullopt), std::nullopt, std::nullopt,
       "unresolved"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    inject(c.hint);
    // The work scope is written asynchronously, so the test waits for writes before reading it.
    wait_for_writes();
    // Scopes are looked up by the hash of the same hint the injection was given.
    const auto scope = reader().work_scope(scope_key_hash(c.hint));
    ASSERT_TRUE(scope && *scope);
    EXPECT_EQ((*scope)->actor_kind, "agent");
    EXPECT_EQ((*scope)->actor_id, c.hint.agent);
    EXPECT_EQ((*scope)->session_id, c.session);
    // The stored task id is unwrapped to its raw value so it can be compared with the optional
    // integer in the case.
    EXPECT_EQ((*scope)->task_node_id.transform([](auto id) { return id.value; }), c.task);
    EXPECT_EQ((*scope)->specificity, c.specificity);
  }
}

TEST_F(PackageWritesTest, ReconciliationDropsWhatPointsAtVanishedRows) {
  const auto transition = seed_global_context();
  const auto package_id = inject().package_id.value_or("");
  // Called only to check that the package was filed before reconciliation runs.
  filed(package_id);

  // A receipt of a transition that no longer exists goes; the live transition's stays.
  const auto receipts_removed = on_loop([&](Daemon& daemon) {
    auto engine = daemon.shared->engine.lock();
    // The receipt points at a transition id 1000 past the only seeded one, so it points at a row
    // that does not exist.
    EXPECT_TRUE((*engine)->record({.transition_id = transition + 1000, .route = ReceiptRoute::offered,
                                   .reason_code = 12, .decided_at_ms = 1, .retry_after_ms = std::nullopt}));
    // `value_or(99)` makes a failed reconciliation show up as 99, which no count in this test
    // could be.
    return reconcile_receipts(daemon.store, **engine).value_or(99);
  });
  EXPECT_EQ(receipts_removed, 1u);
  // The live transition's receipt survives, so the package is left with its single offered
  // receipt.
  EXPECT_EQ(filed(package_id).receipts.size(), 1u);

  // Nothing vanished: the package stays.
  EXPECT_EQ(on_loop([](Daemon& daemon) {
              return reconcile_context_packages(daemon.store, **daemon.shared->engine.lock()).value_or(99);
            }),
            0u);
  // Every node of the package forgotten: the package goes.
  const auto removed = on_loop([&](Daemon& daemon) {
    const auto package = (*daemon.shared->engine.lock())->inspect_package(package_id);
    // Every node the package cites is forgotten, so nothing it points at remains.
    for (const auto node : (*package)->node_ids) {
      EXPECT_TRUE(daemon.store.forget_entity(vesk_types::NodeId{node}, clock_.wall_ms()));
    }
    return reconcile_context_packages(daemon.store, **daemon.shared->engine.lock()).value_or(99);
  });
  EXPECT_EQ(removed, 1u);
  // Once reconciled away, the package is gone for the client too, and the socket reply says so.
  EXPECT_EQ(error_text(send(Request::InspectContextPackage{package_id})), "no such delivered context package");
}

TEST_F(PackageWritesTest, APackageCarriesThePolicyVersionInForceWhenItIsFiled) {
  seed_global_context();
  const auto first = inject().package_id.value_or("");
  EXPECT_EQ(filed(first).policy_version, "delivery-v1+base");

  const auto learned = on_loop([now = clock_.wall_ms()](Daemon& daemon) {
    // New content, so that a new package is filed.
    ContextSeed seed(daemon.store, now);
    // A new node changes the served context, so the next hand-out cannot reuse the first package.
    seed.seen(seed.node("task", "Write the release notes"));
    auto engine = daemon.shared->engine.lock();
    // Setting a policy changes the version that `policy_version` reports from then on.
    EXPECT_TRUE((*engine)->set_policy("human.reopened.commitment", 0, "proposal", now));
    return policy_version(**engine).value_or("");
  });
  // The context is warmed and published again, so the next injection serves the new node and files
  // a new package.
  on_loop([now = clock_.wall_ms()](Daemon& daemon) { warm_and_publish(daemon, now); });
  ASSERT_TRUE(learned.starts_with("delivery-v1+"));
  // The learned version keeps the "delivery-v1+" prefix but replaces the base suffix.
  EXPECT_NE(learned, "delivery-v1+base");
  const auto second = inject().package_id.value_or("");
  ASSERT_NE(second, first);
  // The second package records the version in force when it was filed, while the first keeps its
  // base version.
  EXPECT_EQ(filed(second).policy_version, learned);
}

}  // namespace
}  // namespace vesk_daemon::testing
