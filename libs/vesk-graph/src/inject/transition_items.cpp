// Transition items of the agent context: the last week's resolved commitments, blockers and open
// questions, each as one "Resolved" line of the node it concerns.

#include <array>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "inject/compile.h"
#include "vesk_base/try.h"
#include "vesk_graph/inject/estimate_tokens.h"
#include "vesk_graph/serve.h"
#include "vesk_store/semantic/state.h"

namespace vesk_graph::inject::detail {

using vesk_store::semantic_state::SemanticDifferential;
using vesk_store::semantic_state::StateClass;
using vesk_store::semantic_state::TransitionKind;
using vesk_types::NodeId;

namespace {

// Reopened changes are fetched too, so that they are counted under policy below rather than
// vanishing unseen.
constexpr std::array<TransitionKind, 2> kKinds = {TransitionKind::resolved, TransitionKind::reopened};

// Both the state class and the transition kind must match; any other change is skipped without
// touching a counter.
bool is_open_item_change(const SemanticDifferential& d) {
  const bool open_item = d.state_class == StateClass::commitment || d.state_class == StateClass::blocker ||
                         d.state_class == StateClass::open_question;
  return open_item && (d.transition_kind == TransitionKind::resolved || d.transition_kind == TransitionKind::reopened);
}

// The live node of the newest source sighting that has one, else the state's subject. A failed
// lookup is no error: the subject stands in.
std::optional<NodeId> support_node_of(StoreReader& store, const SemanticDifferential& d) {
  // Walks from the last source backward. A failed lookup ends the walk and the subject is used; a
  // lookup that finds no live node moves on to the source before it.
  for (auto it = d.sources.rbegin(); it != d.sources.rend(); ++it) {
    const auto node = store.support_node(*it);
    if (!node) break;
    if (*node) return **node;
  }
  return d.subject_node_id;
}

}  // namespace

vesk_store::Result<void> compile_transition_items(StoreReader& store, const vesk_store::blocklist::Blocklist& blocklist,
                                                  const RankingCache& cache, std::int64_t now_ms,
                                                  const std::unordered_set<std::int64_t>& suppressed,
                                                  const std::unordered_set<NodeId>* scope, Compiled& out) {
  const auto since_ms = now_ms - kTransitionWindowMs;
  const auto changes = VESK_TRY(store.recent_semantic_differentials_of_kind(since_ms, kTransitionLimit, kKinds));
  // A support node is resolved for every change, even ones skipped later, so support[i] lines up
  // with changes[i] and all evidence can be filtered in one batched call.
  std::vector<std::optional<NodeId>> support;
  std::vector<NodeId> support_nodes;
  support.reserve(changes.size());
  for (const auto& d : changes) {
    support.push_back(support_node_of(store, d));
    if (support.back()) support_nodes.push_back(*support.back());
  }
  const auto evidence = VESK_TRY(serve::filter_sources_many(store, blocklist, support_nodes, serve::kListLimit));

  for (std::size_t i = 0; i < changes.size(); ++i) {
    const SemanticDifferential& d = changes[i];
    // Order of checks: class and kind (uncounted), suppressed, no support node (uncounted), scope,
    // blocked evidence, reopened, and a missing label (uncounted).
    if (!is_open_item_change(d)) continue;
    if (suppressed.contains(d.transition_id)) {
      out.omitted.suppressed += 1;
      continue;
    }
    if (!support[i]) continue;
    const NodeId node = *support[i];
    if (scope != nullptr && !scope->contains(node)) {
      out.omitted.scope += 1;
      continue;
    }
    // Dropped only when every source is gone and at least one was blocked; a node absent from the
    // evidence map passes.
    if (const auto it = evidence.find(node); it != evidence.end() && it->second.sources.empty() && it->second.blocked > 0) {
      out.omitted.filtered += 1;
      continue;
    }
    // Reopened items are not injected.
    if (d.transition_kind == TransitionKind::reopened) {
      out.omitted.policy += 1;
      continue;
    }
    const auto label = VESK_TRY(store.node_label(node));
    if (!label) continue;

    std::string text = fmt::format("- Resolved: {}", agent_text(label->second));
    // The extra token is the line feed render appends after the line.
    const std::uint64_t tokens = estimate_tokens(text) + 1;
    const Tier tier = VESK_TRY(cache.source_tier(store, node));
    Refs& refs = out.refs[node];
    refs.states.push_back(d.state_id);
    refs.sightings.insert(refs.sightings.end(), d.sources.begin(), d.sources.end());
    refs.contradictions.insert(refs.contradictions.end(), d.contradictions.begin(), d.contradictions.end());
    // The feature records the state rather than the node, with a fixed score of 1000, and every
    // transition item lands in commitment_changes.
    out.items.push_back(Candidate{
        .item = Item{ItemKind::transition, d.transition_id, std::move(text), node, tokens, tier,
                     Section::commitment_changes},
        .score_millis = 1000,
        .feature_open_id = d.state_id,
    });
    // Counts only items actually added; build adds this to served_nodes to get the total for the
    // withheld count.
    out.transition_items += 1;
  }
  return {};
}

}  // namespace vesk_graph::inject::detail
