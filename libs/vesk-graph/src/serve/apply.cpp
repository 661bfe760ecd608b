// The serving filter over a ranked list: dropping what is blocked, scoring again what is partly so.

#include <algorithm>
#include <cassert>
#include <cmath>
#include <utility>
#include <vector>

#include "vesk_base/try.h"
#include "vesk_graph/decay.h"
#include "vesk_graph/serve.h"

namespace vesk_graph::serve {

using vesk_types::NodeId;

double rescore(const Entry& entry, const Filtered& filtered, std::int64_t now_ms) noexcept {
  assert(!filtered.sources.empty());
  const double servable = static_cast<double>(filtered.sources.size());
  const double examined = servable + static_cast<double>(filtered.blocked);
  const double share = static_cast<double>(entry.stats.frequency) * servable / examined;
  // std::llround rounds halves away from zero.
  const std::int64_t effective = std::max<std::int64_t>(std::llround(share), 1);
  std::int64_t newest = filtered.sources.front().observed_at_ms;
  for (const Source& s : filtered.sources) newest = std::max(newest, s.observed_at_ms);
  return decay_score(effective, newest, entry.half_life_days, now_ms);
}

vesk_store::Result<std::vector<Served>> apply(StoreReader& store, const vesk_store::blocklist::Blocklist& blocklist,
                                              const RankingCache& cache, std::vector<Ranked> candidates,
                                              std::int64_t now_ms, std::uint64_t per_node) {
  std::vector<NodeId> nodes;
  nodes.reserve(candidates.size());
  for (const Ranked& r : candidates) nodes.push_back(r.node);
  auto evidence = VESK_TRY(filter_sources_many(store, blocklist, cache, nodes, per_node));

  std::vector<Served> kept;
  kept.reserve(candidates.size());
  for (const Ranked& candidate : candidates) {
    const auto it = evidence.find(candidate.node);
    assert(it != evidence.end());  // filter_sources_many gives every listed node an entry
    if (it == evidence.end()) continue;
    // A copy, not a move: a node listed again is judged on the same evidence, so no copy of it
    // can slip past the rules.
    const Filtered& f = it->second;
    if (f.sources.empty() && f.blocked > 0) continue;
    if (f.blocked == 0) {
      kept.push_back(Served{candidate, f});
      continue;
    }
    const Entry* entry = cache.entry(candidate.node);
    if (entry == nullptr) continue;
    kept.push_back(Served{Ranked{candidate.node, rescore(*entry, f, now_ms)}, f});
  }
  sort_ranked(kept, [](const Served& s) { return s.ranked; });
  return kept;
}

}  // namespace vesk_graph::serve
