// The ranking cache: the operations that read the main database.

#include <string>
#include <utility>

#include "vesk_base/try.h"
#include "vesk_graph/ranking_cache.h"

namespace vesk_graph {

using vesk_types::NodeId;

vesk_store::Result<RankingCache> RankingCache::warm(StoreReader& store) {
  RankingCache cache;
  // Every row, so that a type with no live node yet keeps its own half-life when one is recorded.
  for (auto& [type, days] : VESK_TRY(store.half_lives())) cache.half_lives_.insert_or_assign(std::move(type), days);
  // Each row's half-life is taken only after every half-life row is loaded, so a type without its
  // own row falls back to "*" or the default.
  auto rows = VESK_TRY(store.all_node_stats());
  cache.entries_.reserve(rows.size());
  cache.hot_.reserve(rows.size());
  cache.index_.reserve(rows.size());
  for (auto& [node, type, stats] : rows) {
    const double days = cache.half_life(type);
    cache.put(node, Entry{std::move(type), stats, days});
  }
  return cache;
}

// A type missing from the map is asked of the store and its answer memoised; unlike half_life,
// this does not fall back to "*" here.
vesk_store::Result<double> RankingCache::half_life_from(StoreReader& store, std::string_view node_type) {
  if (const auto it = half_lives_.find(node_type); it != half_lives_.end()) return it->second;
  const double days = VESK_TRY(store.half_life_days(node_type));
  half_lives_.emplace(std::string(node_type), days);
  return days;
}

// Although the method is const it fills tiers_; a memoised tier lasts until record, retire,
// restore or refresh_after_forget erases it.
vesk_store::Result<inject::Tier> RankingCache::source_tier(StoreReader& store, NodeId node) const {
  if (const auto it = tiers_.find(node); it != tiers_.end()) return it->second;
  const inject::Tier tier = VESK_TRY(inject::top_tier(store, node));
  tiers_.emplace(node, tier);
  return tier;
}

vesk_store::Result<bool> RankingCache::restore(StoreReader& store, NodeId node) {
  // The memos are cleared before any check, so even a false result leaves no stale tier or
  // sources.
  tiers_.erase(node);
  sources_.forget_nodes(std::span<const NodeId>(&node, 1));
  const auto live = VESK_TRY(store.live_id(node));
  // A node that now resolves to another live id is not restored under its old id.
  if (live != node) return false;
  auto label = VESK_TRY(store.node_label(node));
  if (!label) return false;
  const auto stats = VESK_TRY(store.node_stats(node));
  if (!stats) return false;
  const double days = VESK_TRY(half_life_from(store, label->first));
  // The first part of the label pair becomes the entry's node type, and also picks the half-life.
  put(node, Entry{std::move(label->first), *stats, days});
  return true;
}

vesk_store::Result<void> RankingCache::refresh_after_forget(StoreReader& store, std::span<const NodeId> nodes) {
  sources_.forget_nodes(nodes);
  for (const NodeId node : nodes) {
    tiers_.erase(node);
    const auto stats = VESK_TRY(store.node_stats(node));
    // A node the store has no stats for is removed; a node with stats that is not cached is not
    // added, only updated when present.
    if (!stats) {
      remove(node);
      continue;
    }
    if (const auto it = index_.find(node); it != index_.end()) set_stats(it->second, *stats);
  }
  return {};
}

}  // namespace vesk_graph
