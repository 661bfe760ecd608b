// Building an agent context: the global one and the ones scoped to the nodes of a place.
#include "vesk_daemon/context/context_build.h"

#include <algorithm>
#include <array>

#include "vesk_base/try.h"
#include "vesk_daemon/daemon.h"
#include "vesk_daemon/delivery/reconciliation.h"
#include "vesk_store/semantic/state.h"
#include "vesk_store/semantic/transition_kind.h"

namespace vesk_daemon::context {
namespace {

using vesk_graph::inject::Injection;
using vesk_store::semantic_state::TransitionKind;

// 604,800,000 ms is 7 × 24 × 3,600 × 1,000. Only differentials newer than now_ms minus this window
// are fetched.
constexpr std::int64_t kDifferentialWindowMs = 604'800'000;  // 7 days
// Each of these node types gets its own top slice, added after the overall top list.
constexpr std::array<std::string_view, 3> kListedTypes = {"decision", "open_question", "task"};
// Only resolved and reopened transitions are fetched as differentials.
constexpr std::array<TransitionKind, 2> kOfferedKinds = {TransitionKind::resolved, TransitionKind::reopened};

}  // namespace

// Starts with the overall top kTopCandidates in ranking order. It then appends the top
// kTopOfEachType of each listed type, in the order the types are listed. Any node already present
// is skipped, so a decision already in the overall top is not added twice.
std::vector<vesk_graph::Ranked> context_candidates(const vesk_graph::RankingCache& ranking, std::int64_t now_ms) {
  auto candidates = ranking.top(now_ms, kTopCandidates);
  std::unordered_set<vesk_types::NodeId> listed;
  for (const auto& candidate : candidates) listed.insert(candidate.node);
  for (const auto type : kListedTypes) {
    for (auto& extra : ranking.top_of_type(now_ms, type, kTopOfEachType)) {
      if (listed.insert(extra.node).second) candidates.push_back(extra);
    }
  }
  return candidates;
}

// A null scope builds the global context. A non-null scope is passed through to build_scoped
// unchanged.
std::optional<Injection> build_injection(vesk_store::StoreReader& store, const vesk_store::blocklist::Blocklist& rules,
                                         const vesk_graph::RankingCache& ranking,
                                         vesk_base::Guarded<vesk_engine_store::EngineStore>& engine, std::int64_t now_ms,
                                         const std::unordered_set<vesk_types::NodeId>* scope) {
  auto candidates = context_candidates(ranking, now_ms);
  auto differentials =
      store.recent_semantic_differentials_of_kind(now_ms - kDifferentialWindowMs, kDifferentialLimit, kOfferedKinds);
  // A failed differential query, a failed engine lock, or a failed build yields no context rather
  // than an error.
  if (!differentials) return std::nullopt;
  // The guard lives until the function returns, so the delivery database stays locked through the
  // suppression checks and the build.
  auto delivery = engine.lock();
  if (!delivery) return std::nullopt;
  std::unordered_set<std::int64_t> suppressed;
  for (const auto& differential : *differentials) {
    // A failed check offers the transition: withholding it would hide a change the user made.
    auto held_back = (*delivery)->suppressed(differential.transition_id, now_ms);
    // Only a successful true answer suppresses a transition.
    if (held_back && *held_back) suppressed.insert(differential.transition_id);
  }
  auto built = Injection::build_scoped(store, rules, ranking, now_ms, std::move(candidates), suppressed, scope);
  if (!built) return std::nullopt;
  return std::move(*built);
}

std::optional<Injection> build_global(Daemon& daemon, const vesk_store::blocklist::Blocklist& rules,
                                      const vesk_graph::RankingCache& ranking, std::int64_t now_ms) {
  // Uses the daemon's own store and the shared engine, with no scope.
  return build_injection(daemon.store, rules, ranking, daemon.shared->engine, now_ms, nullptr);
}

}  // namespace vesk_daemon::context

namespace vesk_daemon {

std::optional<vesk_graph::inject::Injection> LoopSteps::build_injection(Daemon& daemon,
                                                                         const vesk_store::blocklist::Blocklist& rules,
                                                                         const vesk_graph::RankingCache& ranking,
                                                                         std::int64_t now_ms) {
  return context::build_global(daemon, rules, ranking, now_ms);
}

Result<std::size_t> LoopSteps::reconcile_receipts(Daemon& daemon, vesk_engine_store::EngineStore& engine) {
  // A reconciliation failure propagates through VESK_TRY. On success, the engine's count is
  // returned.
  return VESK_TRY(vesk_daemon::reconcile_receipts(daemon.store, engine));
}

}  // namespace vesk_daemon
