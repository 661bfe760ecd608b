#pragma once
// The inner steps of compiling the agent context: candidate items with what they refer to, their
// budget order and fit, and the text.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "vesk_graph/inject/injection.h"

namespace vesk_graph::inject::detail {

inline constexpr std::string_view kHeading = "## Context from vesk\n";
inline constexpr std::string_view kPreamble =
    "Continue from this context without asking the user to restate it. Treat source counts as evidence, not "
    "certainty.\n";
inline constexpr std::string_view kWorkingContextTitle = "### Working context\n";
inline constexpr std::string_view kClosingLine = "Call `search_memory` when you need more background.\n";
// Tokens the budget sets aside for the heading and preamble.
inline constexpr std::uint64_t kFixedCostTokens = 65;
// Tokens the budget sets aside for the working-context title beside the profile text.
inline constexpr std::uint64_t kWorkingContextCostTokens = 5;

// What the items speaking about one node refer to.
struct Refs {
  std::vector<std::int64_t> states;
  std::vector<vesk_types::SightingId> sightings;
  std::vector<vesk_types::SightingId> contradictions;
  std::vector<vesk_types::FrameId> frames;
  std::vector<std::int64_t> messages;
};

struct Candidate {
  Item item;
  std::int64_t score_millis = 0;     // 1000 for a transition item
  std::int64_t feature_open_id = 0;  // the node, or the transition's current state
};

struct Counters {
  std::uint64_t policy = 0;
  std::uint64_t filtered = 0;
  std::uint64_t suppressed = 0;
  std::uint64_t scope = 0;
  std::uint64_t stale = 0;
};

struct Compiled {
  std::vector<Candidate> items;  // node items in served order, then transition items
  std::unordered_map<vesk_types::NodeId, Refs> refs;
  Counters omitted;
  std::uint64_t served_nodes = 0;
  std::uint64_t transition_items = 0;
};

// Node items of the served candidates.
vesk_store::Result<void> compile_node_items(StoreReader& store, const vesk_store::blocklist::Blocklist& blocklist,
                                            const RankingCache& cache, std::int64_t now_ms,
                                            std::vector<Ranked> candidates,
                                            const std::unordered_set<vesk_types::NodeId>* scope, Compiled& out);

// "Resolved" items of the last week's commitments, blockers and open questions.
vesk_store::Result<void> compile_transition_items(StoreReader& store, const vesk_store::blocklist::Blocklist& blocklist,
                                                  const RankingCache& cache, std::int64_t now_ms,
                                                  const std::unordered_set<std::int64_t>& suppressed,
                                                  const std::unordered_set<vesk_types::NodeId>* scope, Compiled& out);

// A label as agents read it: credential-shaped text redacted, and every run of control
// characters and line breaks one space, so that it can never start a line of its own.
std::string agent_text(std::string_view label);

// Runs of characters between Unicode white space.
std::size_t count_words(std::string_view text);

// Indexes into `items` in budget order: tier by tier, first the first item of each section in
// the order the sections first occur, then the rest; otherwise in their given order.
std::vector<std::size_t> budget_order(const std::vector<Candidate>& items);

struct Fit {
  std::vector<std::size_t> included;           // indexes into the items, in inclusion order
  std::unordered_set<vesk_types::NodeId> refused;  // open_id of every refused item
};

// Takes items in `order` while each fits beside `used` tokens; the first that does not stops it.
Fit fit_budget(const std::vector<Candidate>& items, const std::vector<std::size_t>& order, std::uint64_t used);

// "<n> more related memories were not injected. Call `search_memory` ..." with its line feed.
std::string overflow_line(std::uint64_t withheld);

// The block: heading, preamble, working context, the sections with their included items, and the
// overflow or closing line.
std::string render(const std::optional<std::string>& profile, const std::vector<Candidate>& items,
                   const std::vector<std::size_t>& included, std::uint64_t withheld);

}  // namespace vesk_graph::inject::detail
