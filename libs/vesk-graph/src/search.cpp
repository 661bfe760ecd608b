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
  const auto add = [&](NodeId node, Match match) {
    if (cache.entry(node) == nullptr) return;  // no sightings, or no longer live
    if (!matches.emplace(node, match).second) return;
    candidates.push_back(Ranked{node, *cache.score(node, now_ms)});
  };
  for (const NodeId node : found.label_ids) add(node, Match{true, kLabelWeight});
  const std::unordered_set<NodeId> by_label(found.label_ids.begin(), found.label_ids.end());
  for (const auto& [node, frames] : found.text_hits) {
    if (by_label.contains(node)) continue;
    if (const Entry* entry = cache.entry(node)) add(node, Match{false, text_weight(frames, *entry)});
  }

  // The filter only ever lowers a score (fewer effective sightings, a newest servable source no
  // newer than the last sighting), so score x weight bounds each hit. Candidates are filtered in
  // rounds, best bound first, until no bound left can reach the hits already held: the result is
  // the one filtering them all would give, at a fraction of the provenance rows.
  std::vector<std::pair<Ranked, double>> pending;  // (candidate, bound), best bound last
  pending.reserve(candidates.size());
  for (const Ranked& c : candidates) pending.emplace_back(c, c.score * matches.at(c.node).weight);
  std::sort(pending.begin(), pending.end(), [](const auto& a, const auto& b) {
    return ranks_before(b.second, b.first.node, a.second, a.first.node);
  });
  const auto before = [](const Hit& a, const Hit& b) { return ranks_before(a.score, a.node, b.score, b.node); };
  std::size_t round = cap + 16;
  while (cap > 0 && !pending.empty()) {
    if (result.hits.size() >= cap) {
      // The cap-th best score held so far; a bound below it cannot enter.
      std::nth_element(result.hits.begin(), result.hits.begin() + static_cast<std::ptrdiff_t>(cap - 1),
                       result.hits.end(), before);
      if (pending.back().second < result.hits[cap - 1].score) break;
    }
    std::vector<Ranked> batch;
    for (std::size_t i = 0; i < round && !pending.empty(); ++i) {
      batch.push_back(pending.back().first);
      pending.pop_back();
    }
    round *= 2;
    const auto served = VESK_TRY(serve::apply(store, blocklist, cache, std::move(batch), now_ms, per_node));
    for (const serve::Served& s : served) {
      const Match& m = matches.at(s.ranked.node);
      result.hits.push_back(Hit{s.ranked.node, s.ranked.score * m.weight, s.filtered.sources.size(), m.by_label,
                                s.filtered.sources_truncated});
    }
  }
  sort_ranked(result.hits, [](const Hit& h) { return Ranked{h.node, h.score}; });
  if (result.hits.size() > cap) result.hits.resize(cap);
  return result;
}

}  // namespace vesk_graph::search
