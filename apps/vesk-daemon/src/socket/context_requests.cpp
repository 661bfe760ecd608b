// Agent-context requests: serving a context that is already built, recording what was handed
// out, and passing on the agent's acknowledgement.
#include <algorithm>
#include <cassert>
#include <chrono>

#include "socket/socket_answerer.h"
#include "vesk_base/log.h"
#include "vesk_daemon/clock.h"
#include "vesk_daemon/context/context_writes.h"
#include "vesk_daemon/package_ids.h"
#include "vesk_store/config.h"

namespace vesk_daemon::socket {
namespace {

using vesk_graph::inject::Injection;
using vesk_server::proto::WorkScopeHint;

// Answers slower than this are counted over budget.
constexpr std::uint64_t kBudgetMs = 60;
// The most work scopes left for the main loop to resolve.
constexpr std::size_t kPendingScopesMax = 64;

// An agent name alone does not make a scope.
bool is_global(const std::optional<WorkScopeHint>& scope) {
  return !scope || (!scope->session_id && !scope->cwd && !scope->objective && !scope->task_id && !scope->incident_id);
}

Response no_context(bool enabled) {
  Response::Inject reply;
  reply.enabled = enabled;
  return Response{std::move(reply)};
}

template <class Id>
std::vector<std::int64_t> raw_ids(const std::vector<Id>& ids) {
  std::vector<std::int64_t> out;
  out.reserve(ids.size());
  for (const auto id : ids) out.push_back(id.value);
  return out;
}

// What the build left out, by reason, in the order packages record them.
std::vector<vesk_engine_store::Omission> omissions_of(const Injection& context) {
  return {{"policy", context.omitted_policy},
          {"scope", context.omitted_scope},
          {"stale", context.omitted_stale},
          {"budget", context.omitted_budget}};
}

// The package that records this hand-out of the context.
std::unique_ptr<PackageWrite> package_of(const Injection& context, std::string scope_key, std::int64_t now_ms) {
  auto package = std::make_unique<PackageWrite>();
  auto& manifest = package->manifest;
  manifest.scope_key_hash = std::move(scope_key);
  manifest.node_ids = raw_ids(context.node_ids);
  manifest.state_ids = context.state_ids;
  manifest.frame_ids = raw_ids(context.frame_ids);
  manifest.message_ids = context.message_ids;
  manifest.sighting_ids = raw_ids(context.sighting_ids);
  manifest.contradiction_ids = raw_ids(context.contradiction_ids);
  manifest.omissions = omissions_of(context);
  manifest.features = context.features;
  manifest.created_at_ms = now_ms;
  manifest.token_cost = context.tokens;
  manifest.package_id = context_package_id_from_ids(
      manifest.scope_key_hash,
      {manifest.node_ids, manifest.state_ids, manifest.frame_ids, manifest.message_ids, manifest.sighting_ids,
       manifest.contradiction_ids},
      manifest.omissions);
  package->transition_ids = context.transition_ids;
  return package;
}

// Queues a write of an agent-context request unless too many are already waiting: any peer may
// send these requests, and the queue is unbounded.
bool queue_bounded(SocketAnswerer& answerer, WriteOp op) {
  if (!reserve_context_write(*answerer.shared)) return false;
  answerer.submit_detached(std::move(op));
  return true;
}

// Leaves the scope for the main loop's hourly resolution: once per key, the oldest dropped first.
void remember_pending_scope(SharedState& shared, const std::string& key, const WorkScopeHint& hint) {
  auto pending = shared.pending_scopes.lock();
  if (!pending) return;
  auto& list = **pending;
  if (std::ranges::find(list, key, &std::pair<std::string, WorkScopeHint>::first) != list.end()) return;
  if (list.size() >= kPendingScopesMax) list.erase(list.begin(), list.end() - (kPendingScopesMax - 1));
  list.emplace_back(key, hint);
  assert(list.size() <= kPendingScopesMax);
}

// Whole milliseconds since `started`, 0 when the clock went backwards.
std::uint64_t elapsed_ms(std::chrono::steady_clock::time_point started) {
  const auto elapsed = std::chrono::steady_clock::now() - started;
  return elapsed.count() < 0 ? 0 : std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count();
}

void account(InjectionCounters& counters, std::uint64_t elapsed, bool served) {
  if (elapsed > kBudgetMs) counters.over_budget.fetch_add(1, std::memory_order_relaxed);
  auto worst = counters.worst_ms.load(std::memory_order_relaxed);
  while (elapsed > worst && !counters.worst_ms.compare_exchange_weak(worst, elapsed, std::memory_order_relaxed)) {
  }
  if (served) counters.served.fetch_add(1, std::memory_order_relaxed);
}

}  // namespace

Response SocketAnswerer::inject(Request::Inject request) {
  const auto started = std::chrono::steady_clock::now();
  {
    auto store = serving_store.lock();
    if (!store) return Response::error("store unavailable");
    auto enabled = (*store)->config_get("injection.enabled");
    if (!enabled) {
      vesk_base::log::warn("could not read the injection switch", {{"error", enabled.error().message()}});
      return no_context(false);
    }
    if (!vesk_store::config::switched_on(*enabled)) return no_context(false);
  }

  const bool global = is_global(request.scope);
  std::string scope_key = global ? global_agent_scope_hash() : scope_key_hash(*request.scope);
  if (global) {
    queue_bounded(*this, write_ops::EstablishWorkScope{{}, scope_key, write_ops::ScopeActor::agent});
  } else {
    if (request.scope->session_id) remember_pending_scope(*shared, scope_key, *request.scope);
    queue_bounded(*this, write_ops::EstablishWorkScope{*request.scope, scope_key, write_ops::ScopeActor::agent});
  }

  std::optional<Injection> context;
  std::optional<std::string> package_id;
  {
    // Lock order: the gate, then the current or the scoped contexts, then the issued packages.
    std::lock_guard gate(inject_gate);
    if (global) {
      if (auto current = shared->injection.lock()) context = **current;
    } else {
      const auto generation = shared->injection_generation.load(std::memory_order_acquire);
      const auto place = scoped_place_key(*request.scope);
      if (!place) return no_context(true);
      if (auto scoped = shared->scoped_injections.lock()) {
        if (const auto* found = (*scoped)->find(*place, generation)) context = *found;
      }
    }
    if (!context) return no_context(true);

    bool queued = false;
    if (!context->text.empty()) {
      const auto now = now_ms();
      auto package = package_of(*context, std::move(scope_key), now);
      package_id = package->manifest.package_id;
      if (reserve_context_write(*shared)) {
        // Remembered before it is queued, so that an acknowledgement can never find it missing.
        if (auto issued = issued_packages.lock()) (*issued)->issue(*package_id, now);
        submit_detached(write_ops::PersistPackage{std::move(package)});
        queued = true;
      }
    }
    account(shared->injections, elapsed_ms(started), queued);
  }
  if (!context->transition_ids.empty()) want_context_rebuild(*shared);

  Response::Inject reply{.enabled = true,
                         .body = std::nullopt,
                         .tokens = context->tokens,
                         .included = context->included,
                         .withheld = context->withheld,
                         .package_id = std::move(package_id)};
  if (!context->text.empty()) reply.body = std::move(context->text);
  return Response{std::move(reply)};
}

Response SocketAnswerer::ack_injection(Request::AckInjection request) {
  {
    // Only a package handed out and not yet acknowledged reaches the main loop: anything else
    // would queue writes for nothing and record outcomes twice.
    auto issued = issued_packages.lock();
    if (!issued || !(*issued)->claim(request.package_id, now_ms())) return Response::error("no package to acknowledge");
  }
  return submit(write_ops::ConfirmAgentDelivery{std::move(request.package_id)});
}

}  // namespace vesk_daemon::socket
