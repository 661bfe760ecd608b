// Node items of the agent context: each served candidate as one line with its evidence.

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>

#include <fmt/format.h>

#include "inject/compile.h"
#include "vesk_base/try.h"
#include "vesk_graph/inject/estimate_tokens.h"
#include "vesk_graph/serve.h"
#include "vesk_store/archive/text_line.h"
#include "vesk_store/knowledge/search.h"
#include "vesk_store/merges/proposal.h"
#include "vesk_store/profiles/stored_profile.h"
#include "vesk_store/semantic/state.h"
#include "vesk_store/sessions/resume.h"

namespace vesk_graph::inject::detail {

using vesk_types::NodeId;

namespace {

// Types whose labels must say something: fewer than four words is no usable line.
constexpr std::size_t kMinOpenItemWords = 4;

// Any type not named here, including an unknown one, falls to recent_work, the only section exempt
// from the minimum word count and the only one whose line also shows the node type.
Section section_of(std::string_view node_type) noexcept {
  if (node_type == "decision") return Section::decisions;
  if (node_type == "open_question") return Section::unresolved;
  if (node_type == "task") return Section::tasks;
  return Section::recent_work;
}

// "3 sources", "1 source", "at least 64 sources".
std::string evidence_text(const serve::Filtered& f) {
  // Singular only for exactly one source; an empty list reads "0 sources", and a truncated list of
  // 64 reads "at least 64 sources".
  const std::size_t n = f.sources.size();
  return fmt::format("{}{} {}", f.sources_truncated ? "at least " : "", n, n == 1 ? "source" : "sources");
}

// Starts at zero, so a node with no sources counts as observed at time zero and is stale once
// now_ms passes kStaleAfterMs.
std::int64_t newest_source_ms(const serve::Filtered& f) {
  std::int64_t newest = 0;
  for (const serve::Source& s : f.sources) newest = std::max(newest, s.observed_at_ms);
  return newest;
}

// An age that overflows counts as stale; a source newer than now_ms gives a negative age and is
// never stale.
bool is_stale(std::int64_t newest_ms, std::int64_t now_ms) {
  std::int64_t age_ms = 0;
  return __builtin_sub_overflow(now_ms, newest_ms, &age_ms) || age_ms > kStaleAfterMs;
}

}  // namespace

vesk_store::Result<void> compile_node_items(StoreReader& store, const vesk_store::blocklist::Blocklist& blocklist,
                                            const RankingCache& cache, std::int64_t now_ms,
                                            std::vector<Ranked> candidates,
                                            const std::unordered_set<NodeId>* scope, Compiled& out) {
  // Taken before the move, so whatever serve::apply drops is counted under filtered.
  const std::size_t offered = candidates.size();
  const auto served = VESK_TRY(serve::apply(store, blocklist, cache, std::move(candidates), now_ms, serve::kListLimit));
  out.served_nodes = served.size();
  out.omitted.filtered += offered - served.size();

  for (const serve::Served& s : served) {
    const NodeId node = s.ranked.node;
    const double score = s.ranked.score;
    // Checks run in a fixed order and each skipped node counts under only the first counter it
    // meets; a node without a label is skipped without being counted.
    if (scope != nullptr && !scope->contains(node)) {
      out.omitted.scope += 1;
      continue;
    }
    if (is_stale(newest_source_ms(s.filtered), now_ms)) {
      out.omitted.stale += 1;
      continue;
    }
    // NaN, infinite or negative scores are dropped here, so llround below only sees a finite
    // value.
    if (!std::isfinite(score) || score < 0.0) {
      out.omitted.policy += 1;
      continue;
    }
    const auto label = VESK_TRY(store.node_label(node));
    if (!label) continue;
    const auto& [node_type, display_label] = *label;
    const Section section = section_of(node_type);
    // For example, a decision labelled "Use Postgres" has two words and is dropped under policy,
    // while the same label on a recent_work node is kept.
    if (section != Section::recent_work && count_words(display_label) < kMinOpenItemWords) {
      out.omitted.policy += 1;
      continue;
    }

    // Refs are created only for nodes that passed every filter above.
    Refs& refs = out.refs[node];
    for (const auto& state : VESK_TRY(store.current_semantic_states_for_node(node))) {
      refs.states.push_back(state.id);
      refs.sightings.insert(refs.sightings.end(), state.support.begin(), state.support.end());
      refs.contradictions.insert(refs.contradictions.end(), state.contradictions.begin(), state.contradictions.end());
    }
    const Tier tier = VESK_TRY(cache.source_tier(store, node));
    for (const serve::Source& src : s.filtered.sources) {
      // An anchor of zero is recorded as neither a frame nor a message.
      if (src.anchor > 0) {
        refs.frames.push_back(vesk_types::FrameId{src.anchor});
      } else if (src.anchor < 0) {
        // Negated message ids: the most negative anchor is the largest message id.
        refs.messages.push_back(-src.anchor);
      }
    }

    // Both the label and, for recent work, the node type go through agent_text, so neither can
    // open a line of its own.
    const std::string shown = agent_text(display_label);
    std::string text = section == Section::recent_work
                           ? fmt::format("- {} ({}) \u2014 {}", shown, agent_text(node_type), evidence_text(s.filtered))
                           : fmt::format("- {} \u2014 {}", shown, evidence_text(s.filtered));
    // The extra token is the line feed that render appends after each item line.
    const std::uint64_t tokens = estimate_tokens(text) + 1;
    // A score of 0.8734 is stored as 873.
    out.items.push_back(Candidate{
        .item = Item{ItemKind::node, 0, std::move(text), node, tokens, tier, section},
        .score_millis = std::llround(score * 1000.0),
        .feature_open_id = node.value,
    });
  }
  return {};
}

}  // namespace vesk_graph::inject::detail
