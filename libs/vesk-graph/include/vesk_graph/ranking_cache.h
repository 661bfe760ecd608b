#pragma once
// What matters now, without a database query: one small record per live node with sightings, with
// the counts and times its decay score needs. Scores are computed at the moment of a request from
// the stored counts and the time passed in; nothing decays in the background.
//
// No locking of its own: the daemon keeps one cache behind a mutex and each user holds that lock
// for the length of one operation.

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "vesk_graph/ranked.h"
#include "vesk_graph/inject/tier.h"
#include "vesk_graph/source_memo.h"
#include "vesk_graph/store_reader.h"
#include "vesk_store/error.h"
#include "vesk_store/knowledge/sightings.h"
#include "vesk_types/ids.h"
#include "vesk_types/source_kind.h"

namespace vesk_graph {

struct Entry {
  std::string node_type;                 // as stored: "task", "decision", "repo", ...
  vesk_store::knowledge::NodeStats stats;
  double half_life_days = 0.0;           // fixed when the entry is made

  friend bool operator==(const Entry&, const Entry&) = default;
};

class RankingCache {
 public:
  // Empty: no entries, no half-lives.
  RankingCache() = default;

  // A new cache from the main database: every decay_policy row, then every live node with
  // sightings. A store error leaves nothing half-built: the caller keeps its previous cache.
  static vesk_store::Result<RankingCache> warm(StoreReader& store);

  // The best `limit` entries at `now_ms` in the served order; entries scoring 0.0 included.
  std::vector<Ranked> top(std::int64_t now_ms, std::size_t limit) const;
  // The same over the entries whose type equals `node_type` byte for byte.
  std::vector<Ranked> top_of_type(std::int64_t now_ms, std::string_view node_type, std::size_t limit) const;

  // One newly stored sighting of a live node. An existing entry counts it (the type and half-life
  // given are then ignored); otherwise a new entry starts with it.
  // `source_kind`, when given, keeps the node's remembered source tier current; without it the
  // tier is read again when next asked.
  void record(vesk_types::NodeId node, std::string_view node_type, std::int64_t seen_at_ms, double half_life_days,
              std::optional<vesk_types::SourceKind> source_kind = std::nullopt);
  // Removes the node's entry, if any.
  void retire(vesk_types::NodeId node);
  // (Re)loads the entry of a node that is live and has sightings (its own and those of nodes
  // merged into it): true then, false for a node merged away, retired, missing or unsighted.
  vesk_store::Result<bool> restore(StoreReader& store, vesk_types::NodeId node);
  // For each node in order: its entry loses everything forgotten (removed when no sighting is
  // left; a node without an entry gets none). A store error stops at that node; the ones before
  // it stay updated.
  vesk_store::Result<void> refresh_after_forget(StoreReader& store, std::span<const vesk_types::NodeId> nodes);

  // The node's source tier (inject::top_tier), read from the store the first time and then
  // remembered, so that compiling a context does not read every sighting of its busiest nodes on
  // each build. A new sighting can only make a tier stronger (record); a forget, a restore or a
  // retirement makes it be read again. Like every other use of the cache, call it under the mutex
  // that guards the cache: it fills the memory it keeps.
  vesk_store::Result<inject::Tier> source_tier(StoreReader& store, vesk_types::NodeId node) const;

  // The sources the serving filter has read, kept here so that each filter reads from the store
  // only the rows of sightings it has not met. A retirement, a restore and a forget drop the
  // node's; a new warm starts empty. Like source_tier, use it under the cache's mutex.
  SourceMemo& source_memo() const noexcept { return sources_; }

  // The half-life of a type as cached: its own row, else "*", else 14.0. Never reads the store.
  double half_life(std::string_view node_type) const;

  // The node's entry, or null.
  const Entry* entry(vesk_types::NodeId node) const;
  // The node's decay score at `now_ms`; none without an entry.
  std::optional<double> score(vesk_types::NodeId node, std::int64_t now_ms) const;
  std::size_t size() const noexcept { return entries_.size(); }
  const std::map<std::string, double, std::less<>>& half_lives() const noexcept { return half_lives_; }

 private:
  // What ranking reads of an entry, apart from the rest so that a scan touches little memory.
  struct Hot {
    vesk_types::NodeId node;
    std::int64_t last_seen_ms = 0;
    double base = 0.0;  // decay_base(frequency); 0.0 when the frequency is below 1
    double half_life_days = 0.0;
    std::uint32_t type = 0;  // the node type's index in type_ids_
  };

  template <class Keep>
  std::vector<Ranked> best(std::int64_t now_ms, std::size_t limit, Keep keep) const;
  void put(vesk_types::NodeId node, Entry entry);
  void remove(vesk_types::NodeId node);
  void set_stats(std::size_t slot, const vesk_store::knowledge::NodeStats& stats);
  Hot hot_of(vesk_types::NodeId node, const Entry& entry);
  // The cached half-life of the type, else the store's (then cached).
  vesk_store::Result<double> half_life_from(StoreReader& store, std::string_view node_type);

  // The entries, dense so that ranking scans memory in order. Invariant: entries_, hot_ and
  // index_ have one element per node; index_[n] is the position of n in entries_ and hot_, and
  // hot_[i] is derived from entries_[i].
  std::vector<Entry> entries_;
  std::vector<Hot> hot_;
  std::unordered_map<vesk_types::NodeId, std::size_t> index_;
  // Every node type an entry has had, numbered, so a scan compares numbers, not texts.
  std::map<std::string, std::uint32_t, std::less<>> type_ids_;
  // The decay_policy rows read, by node type; "*" holds the fallback row.
  std::map<std::string, double, std::less<>> half_lives_;
  // Source tiers read so far, by node (source_tier); may hold nodes without an entry.
  mutable std::unordered_map<vesk_types::NodeId, inject::Tier> tiers_;
  // Sources read by the serving filter (source_memo).
  mutable SourceMemo sources_;
};

}  // namespace vesk_graph
