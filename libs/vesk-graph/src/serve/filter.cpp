// The serving filter: checking the newest sightings of nodes against the rules of the moment.

#include <algorithm>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "vesk_base/try.h"
#include "vesk_graph/source_memo.h"
#include "vesk_store/knowledge/sightings.h"
#include "vesk_graph/serve.h"

namespace vesk_graph::serve {

using vesk_types::NodeId;

namespace {

// The filter over a memo of sources: reads the choice of each node's newest sightings, then the
// rows of those the memo does not hold, and judges each anchor once per set of rules.
vesk_store::Result<std::unordered_map<NodeId, Filtered>> filter_through(
    StoreReader& store, const vesk_store::blocklist::Blocklist& blocklist, SourceMemo& memo,
    std::span<const NodeId> nodes, std::uint64_t per_node) {
  // A remembered sighting counts only for the node it was read for.
  const auto known = [&memo](const vesk_store::knowledge::NodeSighting& p) {
    const SourceMemo::Sighting* s = memo.find(p.sighting_id);
    return s != nullptr && s->node_id == p.node_id;
  };
  const auto read = VESK_TRY(store.newest_sources(nodes, per_node, known));
  for (const auto& source : read.sources) memo.add(source);
  memo.judge_under(blocklist);

  std::unordered_map<NodeId, Filtered> out;
  out.reserve(nodes.size());
  for (const NodeId node : nodes) out.try_emplace(node);
  struct Row {
    std::int64_t sighting;
    const SourceMemo::Sighting* seen;
  };
  std::unordered_map<std::int64_t, std::vector<Row>> by_node;
  for (const auto& p : read.picked) {
    // Absent: a row that could not be read, left out as the store leaves it out.
    const SourceMemo::Sighting* s = memo.find(p.sighting_id);
    if (s != nullptr && s->node_id == p.node_id) by_node[p.node_id].push_back(Row{p.sighting_id, s});
  }
  for (auto& [id, rows] : by_node) {
    const auto it = out.find(NodeId{id});
    if (it == out.end()) continue;
    // Newest first, the higher sighting id first at equal times: the store's order.
    std::sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) {
      if (a.seen->observed_at_ms != b.seen->observed_at_ms) return a.seen->observed_at_ms > b.seen->observed_at_ms;
      return a.sighting > b.sighting;
    });
    Filtered& f = it->second;
    f.sources_truncated = rows.size() >= per_node;
    f.sources.reserve(rows.size());
    for (const Row& row : rows) {
      if (memo.allowed(*row.seen, blocklist)) {
        f.sources.push_back(Source{row.seen->anchor_id, row.seen->observed_at_ms});
      } else {
        f.blocked += 1;
      }
    }
  }
  memo.trim(read.picked);
  return out;
}

}  // namespace

vesk_store::Result<std::unordered_map<NodeId, Filtered>> filter_sources_many(
    StoreReader& store, const vesk_store::blocklist::Blocklist& blocklist, std::span<const NodeId> nodes,
    std::uint64_t per_node) {
  SourceMemo fresh;
  return filter_through(store, blocklist, fresh, nodes, per_node);
}

vesk_store::Result<std::unordered_map<NodeId, Filtered>> filter_sources_many(
    StoreReader& store, const vesk_store::blocklist::Blocklist& blocklist, const RankingCache& cache,
    std::span<const NodeId> nodes, std::uint64_t per_node) {
  return filter_through(store, blocklist, cache.source_memo(), nodes, per_node);
}

vesk_store::Result<Filtered> filter_sources(StoreReader& store, const vesk_store::blocklist::Blocklist& blocklist,
                                            NodeId node, std::uint64_t per_node) {
  auto many = VESK_TRY(filter_sources_many(store, blocklist, std::span<const NodeId>(&node, 1), per_node));
  const auto it = many.find(node);
  if (it == many.end()) return Filtered{};
  return std::move(it->second);
}

}  // namespace vesk_graph::serve
