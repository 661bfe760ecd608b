// Compiling the agent context: items, budget, text, and the record of what went in.

#include <algorithm>
#include <utility>

#include "inject/compile.h"
#include "vesk_base/try.h"
#include "vesk_graph/inject/profile.h"
#include "vesk_graph/inject/estimate_tokens.h"
#include "vesk_store/archive/text_line.h"
#include "vesk_store/knowledge/search.h"
#include "vesk_store/merges/proposal.h"
#include "vesk_store/profiles/stored_profile.h"
#include "vesk_store/semantic/state.h"
#include "vesk_store/sessions/resume.h"

namespace vesk_graph::inject {

using vesk_types::NodeId;

namespace {

template <class T>
void sort_unique(std::vector<T>& ids) {
  std::sort(ids.begin(), ids.end());
  ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
}

template <class T>
void append(std::vector<T>& to, const std::vector<T>& from) {
  to.insert(to.end(), from.begin(), from.end());
}

// The counts of what was left out stay with every result, also one without text: a context the
// privacy rules or the budget withheld must not look like a memory with nothing to say.
void keep_counts(Injection& out, const detail::Counters& omitted) {
  out.omitted_policy = omitted.policy;
  out.omitted_filtered = omitted.filtered;
  out.omitted_suppressed = omitted.suppressed;
  out.omitted_scope = omitted.scope;
  out.omitted_stale = omitted.stale;
}

Injection assemble(const detail::Compiled& c, const detail::Fit& fit, std::string text, std::uint64_t tokens,
                   std::uint64_t withheld) {
  Injection out;
  out.text = std::move(text);
  out.tokens = tokens;
  out.included = fit.included.size();
  out.withheld = withheld;
  keep_counts(out, c.omitted);
  out.omitted_budget = c.items.size() - fit.included.size();
  for (std::size_t rank = 0; rank < fit.included.size(); ++rank) {
    const detail::Candidate& candidate = c.items[fit.included[rank]];
    const Item& item = candidate.item;
    if (item.kind == ItemKind::transition) out.transition_ids.push_back(item.transition_id);
    out.node_ids.push_back(item.open_id);
    out.features.push_back(ItemFeature{
        .item_kind = item.kind == ItemKind::transition ? "state" : "node",
        .open_id = candidate.feature_open_id,
        .score_millis = candidate.score_millis,
        .rank = static_cast<std::int64_t>(rank),
        .tier = item.tier,
        .section = static_cast<std::int64_t>(item.section),
        .truncated = fit.refused.contains(item.open_id),
    });
  }
  // Everything recorded under the nodes the included items speak about.
  std::vector<NodeId> speakers = out.node_ids;
  sort_unique(speakers);
  for (const NodeId node : speakers) {
    const auto it = c.refs.find(node);
    if (it == c.refs.end()) continue;
    append(out.state_ids, it->second.states);
    append(out.frame_ids, it->second.frames);
    append(out.message_ids, it->second.messages);
    append(out.sighting_ids, it->second.sightings);
    append(out.contradiction_ids, it->second.contradictions);
  }
  sort_unique(out.state_ids);
  sort_unique(out.frame_ids);
  sort_unique(out.message_ids);
  sort_unique(out.sighting_ids);
  sort_unique(out.contradiction_ids);
  return out;
}

}  // namespace

Injection Injection::over_budget_fallback(std::uint64_t included, std::uint64_t withheld) {
  Injection out;
  out.text = std::string(kFallbackText);
  out.tokens = estimate_tokens(out.text);
  out.withheld = included + withheld;
  out.omitted_budget = included + withheld;
  return out;
}

vesk_store::Result<Injection> Injection::build_scoped(StoreReader& store,
                                                      const vesk_store::blocklist::Blocklist& blocklist,
                                                      const RankingCache& cache, std::int64_t now_ms,
                                                      std::vector<Ranked> candidates,
                                                      const std::unordered_set<std::int64_t>& suppressed,
                                                      const std::unordered_set<NodeId>* scope) {
  // Every read of the build from one snapshot: one moment throughout, and one read lock of the
  // log instead of one per statement.
  auto snapshot = VESK_TRY(store.read_snapshot());
  detail::Compiled c;
  VESK_TRY(detail::compile_node_items(store, blocklist, cache, now_ms, std::move(candidates), scope, c));
  VESK_TRY(detail::compile_transition_items(store, blocklist, cache, now_ms, suppressed, scope, c));
  const std::uint64_t total = c.served_nodes + c.transition_items;
  if (c.items.empty()) {
    if (snapshot) VESK_TRY(snapshot->commit());
    Injection nothing;
    nothing.withheld = total;
    keep_counts(nothing, c.omitted);
    return nothing;
  }
  const std::vector<std::size_t> order = detail::budget_order(c.items);

  // The working context belongs to the global block only.
  std::optional<std::string> profile;
  std::uint64_t profile_cost = 0;
  if (scope == nullptr) {
    profile = VESK_TRY(servable_profile(store, blocklist, now_ms));
    if (profile) profile_cost = estimate_tokens(*profile) + detail::kWorkingContextCostTokens;
  } else if (VESK_TRY(store.current_profile())) {
    c.omitted.scope += 1;
  }
  if (snapshot) VESK_TRY(snapshot->commit());

  const std::uint64_t reserve = std::max(estimate_tokens(detail::overflow_line(std::max<std::uint64_t>(total, 1))),
                                         estimate_tokens(detail::kClosingLine));
  const detail::Fit fit = detail::fit_budget(c.items, order, profile_cost + reserve + detail::kFixedCostTokens);
  const std::uint64_t withheld = total - fit.included.size();
  std::string text = detail::render(profile, c.items, fit.included, withheld);
  const std::uint64_t tokens = estimate_tokens(text);
  if (tokens > kBudgetTokens) {
    // The budget does not count the section titles, so the text can still run over.
    Injection fallback = over_budget_fallback(fit.included.size(), withheld);
    keep_counts(fallback, c.omitted);
    fallback.omitted_budget = c.items.size();
    return fallback;
  }
  return assemble(c, fit, std::move(text), tokens, withheld);
}

}  // namespace vesk_graph::inject
