// Context package, delivery and work-scope writes, and the resolution of the work scopes that
// agent-context requests left behind.
#include "vesk_daemon/writes/package_writes.h"

#include <fmt/format.h>

#include "vesk_base/log.h"
#include "vesk_daemon/context/context_writes.h"
#include "vesk_daemon/daemon.h"
#include "vesk_daemon/delivery/reconciliation.h"
#include "vesk_daemon/delivery_policy.h"
#include "vesk_daemon/relations/compiler_version.h"
#include "vesk_types/delivery_codes.h"
#include "writes/package/work_scope.h"

namespace vesk_daemon::writes {
namespace {

// A stored package is kept this long after it was built.
constexpr std::int64_t kPackageLifetimeMs = 2'592'000'000;  // 30 days

Response persist(Daemon& daemon, PackageWrite& package) {
  auto engine = daemon.shared->engine.lock();
  if (!engine) return Response::error("context package store unavailable");
  auto version = policy_version(**engine);
  if (!version) {
    vesk_base::log::warn("could not derive the policy version; package not persisted");
    return Response::error("policy version unavailable");
  }
  auto& manifest = package.manifest;
  manifest.compiler_version = std::string(compiler_version());
  manifest.policy_version = std::move(*version);
  manifest.expires_at_ms = manifest.created_at_ms + kPackageLifetimeMs;
  const vesk_engine_store::PackageDelivery delivery{
      .human = false, .route_reason = vesk_types::delivery::kReasonAgentContext, .delivered_at_ms = manifest.created_at_ms};
  if (auto recorded = (*engine)->record_package_delivery_with_transitions(manifest, delivery, package.transition_ids);
      !recorded) {
    vesk_base::log::warn("could not persist a delivered context package", {{"error", recorded.error().message()}});
    return Response::error("could not persist the package: " + recorded.error().message());
  }
  return Response::ok();
}

// The wall clock as every write reads it.
std::int64_t write_time(Daemon& daemon) { return std::max<std::int64_t>(daemon.clock.wall_ms(), 0); }

}  // namespace

Response run(Daemon& daemon, write_ops::PersistPackage op, std::int64_t now_ms) {
  release_context_write(*daemon.shared);
  auto reply = op.package ? persist(daemon, *op.package) : Response::ok();
  // The rebuild that serving transitions asked for runs after the package, whatever its outcome.
  rebuild_if_wanted(daemon, now_ms);
  return reply;
}

Response run(Daemon& daemon, write_ops::ConfirmAgentDelivery op, std::int64_t now_ms) {
  std::optional<ConfirmedDelivery> confirmed;
  {
    auto engine = daemon.shared->engine.lock();
    if (!engine) return Response::error("context package store unavailable");
    auto result = confirm_agent_delivery(**engine, op.package_id, now_ms);
    if (!result) return Response::error("could not confirm the delivery: " + result.error().message());
    confirmed = std::move(*result);
  }
  if (!confirmed) return Response::error("no package to acknowledge");
  for (const auto transition : confirmed->transition_ids) {
    if (auto recorded = daemon.store.record_delivery_outcome(op.package_id, transition, "agent", "used", now_ms);
        !recorded) {
      vesk_base::log::warn("could not record a delivery outcome", {{"error", recorded.error().message()}});
    }
  }
  return Response::ok(fmt::format("{} transition(s) confirmed", confirmed->upgraded));
}

Response run(Daemon& daemon, write_ops::EstablishWorkScope op, std::int64_t now_ms) {
  // Agent scopes on the queue come from agent-context requests, which count them.
  if (op.actor == write_ops::ScopeActor::agent) release_context_write(*daemon.shared);
  return package::establish_work_scope(daemon, op, now_ms);
}

Response run(Daemon& daemon, write_ops::RecordDeliveryOutcome op, std::int64_t now_ms) {
  auto recorded = daemon.store.record_delivery_outcome(op.package_id, op.transition_id, op.actor, op.outcome, now_ms);
  if (!recorded) return Response::error("could not record the delivery outcome: " + recorded.error().message());
  return Response::ok();
}

}  // namespace vesk_daemon::writes

namespace vesk_daemon {

void Daemon::resolve_pending_scopes() {
  std::vector<std::pair<std::string, vesk_server::proto::WorkScopeHint>> pending;
  {
    auto held = shared->pending_scopes.lock();
    if (!held) return;
    pending.swap(**held);
  }
  // Established as the queued write would be, with the clock read per scope; not through the
  // queue, so they take no place among the agent-context requests' queued writes.
  for (auto& [key, hint] : pending) {
    (void)writes::package::establish_work_scope(
        *this, write_ops::EstablishWorkScope{std::move(hint), std::move(key), write_ops::ScopeActor::agent},
        writes::write_time(*this));
  }
}

void LoopSteps::resolve_pending_scopes(Daemon& daemon) { daemon.resolve_pending_scopes(); }

}  // namespace vesk_daemon
