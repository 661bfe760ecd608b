#pragma once
// The agent context: the markdown block a coding agent receives at the start of a session, within
// a budget of 600 estimated tokens, with the exact references and ranking features of what went
// in. A build is a pure function of its inputs and the stores at that moment; the daemon holds
// the result and hands out copies.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "vesk_engine_store/package.h"
#include "vesk_graph/inject/tier.h"
#include "vesk_graph/ranked.h"
#include "vesk_graph/ranking_cache.h"
#include "vesk_graph/store_reader.h"
#include "vesk_store/blocklist/blocklist.h"
#include "vesk_store/error.h"
#include "vesk_types/ids.h"

namespace vesk_graph::inject {

// The sections of the block, rendered in this order.
enum class Section : std::uint8_t {
  commitment_changes = 0,  // transition items
  decisions = 1,           // node items of type "decision"
  unresolved = 2,          // node items of type "open_question"
  tasks = 3,               // node items of type "task"
  recent_work = 4,         // node items of every other type
};
inline constexpr std::size_t kSectionCount = 5;

// "### Recent commitment changes", ... (without the line feed).
std::string_view section_title(Section section) noexcept;

enum class ItemKind : std::uint8_t {
  node = 0,        // one served graph node
  transition = 1,  // one resolved commitment, blocker or open question
};

// One candidate line.
struct Item {
  ItemKind kind = ItemKind::node;
  std::int64_t transition_id = 0;  // 0 for node items
  std::string text;                // the line without its line feed
  vesk_types::NodeId open_id;      // the node the line speaks about
  std::uint64_t tokens = 0;        // estimate of the text, plus 1 for the line feed
  Tier tier = kWeakestTier;
  Section section = Section::recent_work;

  friend bool operator==(const Item&, const Item&) = default;
};

// The ranking features of one included item, as the delivery database stores them per package.
using ItemFeature = vesk_engine_store::ItemFeature;

inline constexpr std::uint64_t kBudgetTokens = 600;
// Newest servable evidence older than this is stale.
inline constexpr std::int64_t kStaleAfterMs = 3'888'000'000;  // 45 days
// Transitions of the last week are read, at most this many.
inline constexpr std::int64_t kTransitionWindowMs = 604'800'000;  // 7 days
inline constexpr std::size_t kTransitionLimit = 8;

// The whole block when the text ran over the budget.
inline constexpr std::string_view kFallbackText =
    "## Context from vesk\nCall `search_memory` when you need more background.\n";

struct Injection {
  std::string text;  // empty when there was nothing to say
  std::vector<std::int64_t> transition_ids;  // of the included transition items, in inclusion order
  std::vector<vesk_types::NodeId> node_ids;  // open_id of every included item, in inclusion order
  // Referenced by the included items; each ascending without duplicates.
  std::vector<std::int64_t> state_ids;
  std::vector<vesk_types::FrameId> frame_ids;
  std::vector<std::int64_t> message_ids;
  std::vector<vesk_types::SightingId> sighting_ids;
  std::vector<vesk_types::SightingId> contradiction_ids;
  std::vector<ItemFeature> features;  // one per included item, in inclusion order
  std::uint64_t tokens = 0;           // estimate of `text`
  std::uint64_t included = 0;
  std::uint64_t withheld = 0;  // served candidates and transition items not included
  std::uint64_t omitted_policy = 0;
  std::uint64_t omitted_filtered = 0;
  std::uint64_t omitted_suppressed = 0;
  std::uint64_t omitted_scope = 0;
  std::uint64_t omitted_stale = 0;
  std::uint64_t omitted_budget = 0;

  friend bool operator==(const Injection&, const Injection&) = default;

  // Compiles the block from the ranked candidates (consumed), the last week's resolved and
  // reopened commitments, blockers and open questions (minus the suppressed transition ids) and,
  // for the global context (no scope), the servable work profile. A scope keeps only its nodes;
  // an empty scope keeps none. Any store error ends the build with no partial context.
  static vesk_store::Result<Injection> build_scoped(StoreReader& store,
                                                    const vesk_store::blocklist::Blocklist& blocklist,
                                                    const RankingCache& cache, std::int64_t now_ms,
                                                    std::vector<Ranked> candidates,
                                                    const std::unordered_set<std::int64_t>& suppressed,
                                                    const std::unordered_set<vesk_types::NodeId>* scope);

  // The short form: kFallbackText, every list empty, nothing included, `withheld` and
  // `omitted_budget` both included + withheld, the other counters 0.
  static Injection over_budget_fallback(std::uint64_t included, std::uint64_t withheld);
};

}  // namespace vesk_graph::inject
