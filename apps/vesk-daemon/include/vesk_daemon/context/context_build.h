// Building an agent context: the global one and the ones scoped to the nodes of a place.
#pragma once

#include <cstdint>
#include <optional>
#include <unordered_set>

#include "vesk_base/guarded.h"
#include "vesk_engine_store/engine_store.h"
#include "vesk_graph/inject/injection.h"
#include "vesk_graph/ranking_cache.h"
#include "vesk_store/blocklist/blocklist.h"
#include "vesk_store/store.h"
#include "vesk_types/ids.h"

namespace vesk_daemon {
class Daemon;
}

namespace vesk_daemon::context {

// How many of the best-ranked nodes a context is compiled from, and how many more of each of the
// types that are listed even when they rank lower.
inline constexpr std::size_t kTopCandidates = 200;
inline constexpr std::size_t kTopOfEachType = 4;
// Resolved and reopened transitions of the last week, at most this many, are offered.
inline constexpr std::size_t kDifferentialLimit = 64;

// The candidates of a context: the best-ranked nodes, then the best "decision", "open_question"
// and "task" nodes not already among them, in that order.
std::vector<vesk_graph::Ranked> context_candidates(const vesk_graph::RankingCache& ranking, std::int64_t now_ms);

// One context compiled from the store at this moment; `scope` keeps only its nodes (none: the
// global context). The caller holds the ranking cache and the store; the delivery database is
// locked here for the suppression checks and the compile. None on any failure: a failed read, a
// poisoned delivery-database lock or a failed compile.
std::optional<vesk_graph::inject::Injection> build_injection(vesk_store::StoreReader& store,
                                                             const vesk_store::blocklist::Blocklist& rules,
                                                             const vesk_graph::RankingCache& ranking,
                                                             vesk_base::Guarded<vesk_engine_store::EngineStore>& engine,
                                                             std::int64_t now_ms,
                                                             const std::unordered_set<vesk_types::NodeId>* scope);

// The global agent context on the main loop's writer store.
std::optional<vesk_graph::inject::Injection> build_global(Daemon& daemon, const vesk_store::blocklist::Blocklist& rules,
                                                         const vesk_graph::RankingCache& ranking, std::int64_t now_ms);

}  // namespace vesk_daemon::context
