// The inputs of a profile: the servable ranked things as facts and the relations among them as links.
#include <algorithm>
#include <string>
#include <unordered_map>

#include "vesk_base/try.h"
#include "vesk_daemon/passes/profile_pass.h"
#include "vesk_graph/serve.h"
#include "vesk_store/relations/related_edge.h"

namespace vesk_daemon {

Result<ProfileInputs> profile_inputs(vesk_store::StoreReader& store, const vesk_store::blocklist::Blocklist& rules,
                                     const vesk_graph::RankingCache& cache, std::int64_t now_ms,
                                     std::vector<vesk_graph::Ranked> candidates) {
  auto served = VESK_TRY(
      vesk_graph::serve::apply(store, rules, cache, std::move(candidates), now_ms, vesk_graph::serve::kListLimit));
  if (served.size() > kProfileFacts) served.resize(kProfileFacts);

  ProfileInputs inputs;
  std::unordered_map<vesk_types::NodeId, std::string> label_of;
  for (const auto& s : served) {
    auto label = VESK_TRY(store.node_label(s.ranked.node));
    if (!label) continue;  // gone since it was ranked
    // A node listed twice by the ranking is one fact.
    if (!label_of.emplace(s.ranked.node, label->second).second) continue;
    inputs.facts.push_back({.label = label->second,
                            .node_type = label->first,
                            .node_id = s.ranked.node,
                            .sources = s.filtered.sources.size()});
  }

  for (const auto& fact : inputs.facts) {
    auto edges = VESK_TRY(store.relations_for(fact.node_id));
    const std::size_t looked_at = std::min(edges.size(), kProfileEdgesPerFact);
    for (std::size_t i = 0; i < looked_at; ++i) {
      const auto& edge = edges[i];
      const auto other = label_of.find(edge.other_id);
      if (other == label_of.end()) continue;
      // The stored relation word; the edge shows it with blanks for underscores.
      std::string relation = edge.phrase;
      std::ranges::replace(relation, ' ', '_');
      if (edge.outgoing) {
        inputs.links.push_back({fact.label, std::move(relation), other->second});
      } else {
        inputs.links.push_back({other->second, std::move(relation), fact.label});
      }
    }
  }
  return inputs;
}

}  // namespace vesk_daemon
