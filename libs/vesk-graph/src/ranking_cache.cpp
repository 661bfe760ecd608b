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
  std::vector<Ranked> ranked;
  if (limit == 0) return ranked;
  ranked.reserve(slots_.size());
  for (const Slot& slot : slots_) {
    if (!keep(slot.entry)) continue;
    const Entry& e = slot.entry;
    ranked.push_back(Ranked{slot.node, decay_score(e.stats.frequency, e.stats.last_seen_ms, e.half_life_days, now_ms)});
  }
  // Node ids are unique here, so the order is total and a partial selection gives exactly the
  // head of the fully sorted list.
  const auto before = [](const Ranked& a, const Ranked& b) { return ranks_before(a.score, a.node, b.score, b.node); };
  if (limit < ranked.size()) {
    std::nth_element(ranked.begin(), ranked.begin() + static_cast<std::ptrdiff_t>(limit), ranked.end(), before);
    ranked.resize(limit);
  }
  std::sort(ranked.begin(), ranked.end(), before);
  return ranked;
}

std::vector<Ranked> RankingCache::top(std::int64_t now_ms, std::size_t limit) const {
  return best(now_ms, limit, [](const Entry&) { return true; });
}

std::vector<Ranked> RankingCache::top_of_type(std::int64_t now_ms, std::string_view node_type,
                                              std::size_t limit) const {
  return best(now_ms, limit, [node_type](const Entry& e) { return e.node_type == node_type; });
}

void RankingCache::record(NodeId node, std::string_view node_type, std::int64_t seen_at_ms, double half_life_days) {
  if (const auto it = index_.find(node); it != index_.end()) {
    auto& stats = slots_[it->second].entry.stats;
    stats.frequency += 1;
    stats.observations += 1;
    stats.first_seen_ms = std::min(stats.first_seen_ms, seen_at_ms);
    stats.last_seen_ms = std::max(stats.last_seen_ms, seen_at_ms);
    return;
  }
  put(node, Entry{std::string(node_type), vesk_store::knowledge::NodeStats{1, 1, seen_at_ms, seen_at_ms},
                  half_life_days});
}

void RankingCache::retire(NodeId node) { remove(node); }

double RankingCache::half_life(std::string_view node_type) const {
  if (const auto it = half_lives_.find(node_type); it != half_lives_.end()) return it->second;
  if (const auto it = half_lives_.find("*"); it != half_lives_.end()) return it->second;
  return vesk_store::knowledge::DEFAULT_HALF_LIFE_DAYS;
}

const Entry* RankingCache::entry(NodeId node) const {
  const auto it = index_.find(node);
  return it == index_.end() ? nullptr : &slots_[it->second].entry;
}

std::optional<double> RankingCache::score(NodeId node, std::int64_t now_ms) const {
  const Entry* e = entry(node);
  if (e == nullptr) return std::nullopt;
  return decay_score(e->stats.frequency, e->stats.last_seen_ms, e->half_life_days, now_ms);
}

void RankingCache::put(NodeId node, Entry entry) {
  if (const auto it = index_.find(node); it != index_.end()) {
    slots_[it->second].entry = std::move(entry);
    return;
  }
  index_.emplace(node, slots_.size());
  slots_.push_back(Slot{node, std::move(entry)});
  assert(index_.size() == slots_.size());
}

void RankingCache::remove(NodeId node) {
  const auto it = index_.find(node);
  if (it == index_.end()) return;
  // The last slot moves into the hole.
  const std::size_t hole = it->second;
  index_.erase(it);
  if (hole + 1 != slots_.size()) {
    slots_[hole] = std::move(slots_.back());
    index_[slots_[hole].node] = hole;
  }
  slots_.pop_back();
  assert(index_.size() == slots_.size());
}

}  // namespace vesk_graph
