// Search: candidates from the full-text indexes, scored from the ranking cache, weighted and served.

#include "vesk_graph/search.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "vesk_base/try.h"
#include "vesk_graph/serve.h"
#include "vesk_store/archive/text_line.h"
#include "vesk_store/knowledge/search.h"
#include "vesk_store/merges/proposal.h"
#include "vesk_store/profiles/stored_profile.h"
#include "vesk_store/semantic/state.h"
#include "vesk_store/sessions/resume.h"

namespace vesk_graph::search {

using vesk_types::NodeId;

namespace {

struct Match {
  bool by_label = false;
  double weight = 0.0;
};

// A text-only match is discounted by the share of the node's sightings whose screens show the
// query; it never outranks the node's own evidence.
double text_weight(std::int64_t frames, const Entry& entry) {
  if (entry.stats.observations < 1) return 0.0;
  const double share = static_cast<double>(frames) / static_cast<double>(entry.stats.observations);
  return std::clamp(share, 0.0, 1.0);
}

}  // namespace

vesk_store::Result<SearchResult> run(StoreReader& store, const vesk_store::blocklist::Blocklist& blocklist,
                                     const RankingCache& cache, std::string_view query, std::size_t limit,
                                     std::int64_t now_ms, std::uint64_t per_node) {
  const std::size_t cap = std::min(limit, kMaxHits);
  const auto found = VESK_TRY(store.search_node_ids(query, std::min(4 * cap, kMaxHits)));
  SearchResult result;
  if (found.query_too_short) {
    result.query_too_short = true;
    return result;
  }

  std::vector<Ranked> candidates;
  std::unordered_map<NodeId, Match> matches;
  const auto add = [&](NodeId node, Match match, const Entry* entry) {
    if (entry == nullptr) return;  // no sightings, or no longer live
    if (!matches.emplace(node, match).second) return;
    candidates.push_back(Ranked{node, *cache.score(node, now_ms)});
  };
  for (const NodeId node : found.label_ids) add(node, Match{true, kLabelWeight}, cache.entry(node));
  const std::unordered_set<NodeId> by_label(found.label_ids.begin(), found.label_ids.end());
  for (const auto& [node, frames] : found.text_hits) {
    if (by_label.contains(node)) continue;
    const Entry* entry = cache.entry(node);
    if (entry == nullptr) continue;
    add(node, Match{false, text_weight(frames, *entry)}, entry);
  }

  auto served = VESK_TRY(serve::apply(store, blocklist, cache, std::move(candidates), now_ms, per_node));
  result.hits.reserve(served.size());
  for (const serve::Served& s : served) {
    const Match& m = matches.at(s.ranked.node);
    result.hits.push_back(Hit{s.ranked.node, s.ranked.score * m.weight, s.filtered.sources.size(), m.by_label,
                              s.filtered.sources_truncated});
  }
  sort_ranked(result.hits, [](const Hit& h) { return Ranked{h.node, h.score}; });
  if (result.hits.size() > cap) result.hits.resize(cap);
  return result;
}

}  // namespace vesk_graph::search
