// The ranking cache: ranking and keeping entries current in memory.

#include "vesk_graph/ranking_cache.h"

#include <algorithm>
#include <cassert>
#include <utility>

#include "vesk_graph/decay.h"
#include "vesk_store/knowledge/sightings.h"

namespace vesk_graph {

using vesk_types::NodeId;

template <class Keep>
std::vector<Ranked> RankingCache::best(std::int64_t now_ms, std::size_t limit, Keep keep) const {
  // The best `limit` so far, in a heap whose front is the one served last: most entries are
  // turned away with a single comparison. Node ids are unique here, so the order is total and the
  // result is exactly the head of the fully sorted list.
  const auto before = [](const Ranked& a, const Ranked& b) { return ranks_before(a.score, a.node, b.score, b.node); };
  std::vector<Ranked> heap;
  // A zero limit returns at once and reserves nothing.
  if (limit == 0) return heap;
  // Reserving by the entry count as well keeps a very large limit from over-allocating.
  heap.reserve(std::min(limit, hot_.size()));
  for (const Hot& h : hot_) {
    if (!keep(h)) continue;
    // The score comes from the cached decay base in Hot, not from the full stats of the entry.
    const Ranked r{h.node, decayed(h.base, h.last_seen_ms, h.half_life_days, now_ms)};
    if (heap.size() < limit) {
      heap.push_back(r);
      std::push_heap(heap.begin(), heap.end(), before);
    } else if (before(r, heap.front())) {
      std::pop_heap(heap.begin(), heap.end(), before);
      heap.back() = r;
      std::push_heap(heap.begin(), heap.end(), before);
    }
  }
  // Sorting with the same ordering leaves the list best first.
  std::sort_heap(heap.begin(), heap.end(), before);
  return heap;
}

std::vector<Ranked> RankingCache::top(std::int64_t now_ms, std::size_t limit) const {
  return best(now_ms, limit, [](const Hot&) { return true; });
}

std::vector<Ranked> RankingCache::top_of_type(std::int64_t now_ms, std::string_view node_type,
                                              std::size_t limit) const {
  // An unknown type returns empty without scanning; a known type is compared by its small integer
  // id rather than by string.
  const auto type = type_ids_.find(node_type);
  if (type == type_ids_.end()) return {};
  return best(now_ms, limit, [id = type->second](const Hot& h) { return h.type == id; });
}

void RankingCache::record(NodeId node, std::string_view node_type, std::int64_t seen_at_ms, double half_life_days,
                          std::optional<vesk_types::SourceKind> source_kind) {
  // Only a tier already memoised is touched: a source kind can keep it or lower it, while a call
  // without a kind drops it so that source_tier reads it again.
  if (const auto tier = tiers_.find(node); tier != tiers_.end()) {
    if (source_kind) {
      tier->second = std::min(tier->second, inject::tier_of_kind(source_kind->text()));
    } else {
      tiers_.erase(tier);
    }
  }
  // An entry already present gets one more unit of frequency and of observations, and its first
  // and last times only widen, so a sighting recorded out of order, for example at 50 after one at
  // 100, leaves the last time at 100.
  if (const auto it = index_.find(node); it != index_.end()) {
    auto stats = entries_[it->second].stats;
    stats.frequency += 1;
    stats.observations += 1;
    stats.first_seen_ms = std::min(stats.first_seen_ms, seen_at_ms);
    stats.last_seen_ms = std::max(stats.last_seen_ms, seen_at_ms);
    set_stats(it->second, stats);
    return;
  }
  // half_life_days matters only for a new entry; an existing one keeps its own.
  put(node, Entry{std::string(node_type), vesk_store::knowledge::NodeStats{1, 1, seen_at_ms, seen_at_ms},
                  half_life_days});
}

// The entry, its memoised tier and its memoised sources all go, so a later lookup of this node
// starts from nothing.
void RankingCache::retire(NodeId node) {
  remove(node);
  tiers_.erase(node);
  sources_.forget_nodes(std::span<const NodeId>(&node, 1));
}

// Lookup order is the type's own row, then the "*" row, then the store's default.
double RankingCache::half_life(std::string_view node_type) const {
  if (const auto it = half_lives_.find(node_type); it != half_lives_.end()) return it->second;
  if (const auto it = half_lives_.find("*"); it != half_lives_.end()) return it->second;
  return vesk_store::knowledge::DEFAULT_HALF_LIFE_DAYS;
}

const Entry* RankingCache::entry(NodeId node) const {
  const auto it = index_.find(node);
  return it == index_.end() ? nullptr : &entries_[it->second];
}

std::optional<double> RankingCache::score(NodeId node, std::int64_t now_ms) const {
  const Entry* e = entry(node);
  if (e == nullptr) return std::nullopt;
  return decay_score(e->stats.frequency, e->stats.last_seen_ms, e->half_life_days, now_ms);
}

RankingCache::Hot RankingCache::hot_of(NodeId node, const Entry& entry) {
  // Ids are handed out in the order types are first seen, 0 then 1 and so on; try_emplace keeps
  // the id a type already has.
  const auto type = type_ids_.try_emplace(entry.node_type, static_cast<std::uint32_t>(type_ids_.size())).first;
  // A frequency below 1 gives a base of 0 without calling decay_base.
  return Hot{node, entry.stats.last_seen_ms, entry.stats.frequency < 1 ? 0.0 : decay_base(entry.stats.frequency),
             entry.half_life_days, type->second};
}

void RankingCache::set_stats(std::size_t slot, const vesk_store::knowledge::NodeStats& stats) {
  Entry& e = entries_[slot];
  e.stats = stats;
  // Hot is rebuilt from the updated entry so the two slots never disagree.
  hot_[slot] = hot_of(hot_[slot].node, e);
}

void RankingCache::put(NodeId node, Entry entry) {
  const Hot hot = hot_of(node, entry);
  // A node already present is overwritten in its own slot; otherwise it is appended, and index_,
  // entries_ and hot_ stay parallel by slot.
  if (const auto it = index_.find(node); it != index_.end()) {
    entries_[it->second] = std::move(entry);
    hot_[it->second] = hot;
    return;
  }
  index_.emplace(node, entries_.size());
  entries_.push_back(std::move(entry));
  hot_.push_back(hot);
  assert(index_.size() == entries_.size() && hot_.size() == entries_.size());
}

void RankingCache::remove(NodeId node) {
  const auto it = index_.find(node);
  if (it == index_.end()) return;
  // The last entry moves into the hole.
  const std::size_t hole = it->second;
  index_.erase(it);
  // When the hole is already the last slot nothing moves, and only the pops below run.
  if (hole + 1 != entries_.size()) {
    entries_[hole] = std::move(entries_.back());
    hot_[hole] = hot_.back();
    // The node that moved is found through its Hot copy, and its index is pointed at the new slot.
    index_[hot_[hole].node] = hole;
  }
  entries_.pop_back();
  hot_.pop_back();
  assert(index_.size() == entries_.size() && hot_.size() == entries_.size());
}

}  // namespace vesk_graph
