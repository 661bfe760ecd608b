// The merge-proposal passes: pairs by alias and by label vector, and recording them.

#include "vesk_graph/merge.h"

#include <algorithm>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>

#include "vesk_base/try.h"
#include "vesk_graph/similarity.h"

namespace vesk_graph::merge {

using vesk_types::NodeId;

// Delegates entirely to the store's alias query.
vesk_store::Result<std::vector<Pair>> alias_pairs(vesk_store::StoreReader& store) {
  return store.alias_label_pairs();
}

vesk_store::Result<std::vector<Pair>> embedding_pairs(vesk_store::StoreReader& store, std::string_view model,
                                                      float threshold) {
  const auto vectors = VESK_TRY(store.node_embeddings(model));
  std::vector<Pair> pairs;
  // With fewer than two vectors no pair can exist, so the type lookup is skipped.
  if (vectors.size() < 2) return pairs;
  const auto types = VESK_TRY(store.node_types());

  // Only live nodes, and only within one type: the vectors of each type are compared among
  // themselves, so pairs across types or with a retired node cost nothing.
  std::map<std::string_view, std::vector<std::size_t>> by_type;
  // Vectors of nodes missing from the type map are dropped. The keys are views into the type map's
  // strings, which outlive by_type here.
  for (std::size_t i = 0; i < vectors.size(); ++i) {
    if (const auto it = types.find(vectors[i].first); it != types.end()) by_type[it->second].push_back(i);
  }
  for (const auto& [type, members] : by_type) {
    std::vector<std::span<const float>> group;
    group.reserve(members.size());
    // The spans point into vectors, and similar_pairs returns positions within group, which
    // members maps back to indexes into vectors.
    for (const std::size_t i : members) group.emplace_back(vectors[i].second);
    for (const auto& [a, b] : similarity::similar_pairs(group, threshold)) {
      pairs.emplace_back(vectors[members[a]].first, vectors[members[b]].first);
    }
  }
  // The vectors come ascending by node, so each pair is lower id first; across types, sort.
  std::ranges::sort(pairs);
  return pairs;
}

vesk_store::Result<EmbeddingScan> embedding_pairs_after(vesk_store::StoreReader& store, std::string_view model,
                                                        vesk_store::embeddings::VectorCursor after, std::size_t limit,
                                                        float threshold) {
  // reached starts at the cursor given, so an empty batch leaves the cursor where it was.
  EmbeddingScan scan{.pairs = {}, .reached = after, .fresh = 0};
  auto fresh = VESK_TRY(store.node_embeddings_after(model, after, limit));
  if (fresh.empty()) return scan;
  // The cursor advances past the whole batch even if none of its nodes is live, so the next call
  // does not read the same vectors again.
  scan.reached = fresh.back().position;
  scan.fresh = fresh.size();
  const auto types = VESK_TRY(store.node_types());

  // The fresh vectors of live nodes, one probe per type: a vector meets only those of its type.
  struct TypeProbe {
    std::vector<NodeId> nodes;
    std::optional<similarity::Probe> probe;
  };
  std::map<std::string_view, TypeProbe> probes;
  {
    std::map<std::string_view, std::vector<std::vector<float>>> sets;
    // nodes and sets are filled in the same order, so a probe hit at position at names nodes[at].
    // Each vector is moved out of fresh; fresh.back() was already read.
    for (auto& stored : fresh) {
      const auto type = types.find(stored.node);
      if (type == types.end()) continue;
      probes[type->second].nodes.push_back(stored.node);
      sets[type->second].push_back(std::move(stored.vector));
    }
    for (auto& [type, set] : sets) probes[type].probe.emplace(std::move(set));
  }
  if (probes.empty()) return scan;

  std::set<Pair> found;
  // Every stored vector of the model is probed against the fresh vectors of its type; fresh
  // vectors are stored too, so a fresh pair is met from both sides.
  VESK_TRY(store.each_node_embedding(model, [&](NodeId node, std::span<const float> vector) {
    const auto type = types.find(node);
    if (type == types.end()) return;
    const auto probe = probes.find(type->second);
    if (probe == probes.end()) return;
    for (const std::uint32_t at : probe->second.probe->similar_to(vector, threshold)) {
      const NodeId other = probe->second.nodes[at];
      // A fresh vector finds itself when it is probed; that match is skipped.
      if (other == node) continue;
      // minmax puts the lower id first, and the set drops the second sighting of each pair.
      found.insert(std::minmax(node, other));
    }
  }));
  // The set is ordered, so the pairs come out ascending.
  scan.pairs.assign(found.begin(), found.end());
  return scan;
}

// Every pair is recorded with the same kProposalScore; the count returned is whatever the store
// reports.
vesk_store::Result<std::size_t> propose(vesk_store::Store& store, std::span<const Pair> pairs, std::string_view method,
                                        std::int64_t now_ms) {
  return store.propose_merges(pairs, method, kProposalScore, now_ms);
}

vesk_store::Result<std::size_t> propose_from_aliases(vesk_store::Store& store, std::int64_t now_ms) {
  const auto pairs = VESK_TRY(alias_pairs(store));
  return propose(store, pairs, kAliasMethod, now_ms);
}

// The threshold goes straight to similar_pairs within each node type.
vesk_store::Result<std::size_t> propose_from_embeddings(vesk_store::Store& store, std::string_view model,
                                                        std::int64_t now_ms, float threshold) {
  const auto pairs = VESK_TRY(embedding_pairs(store, model, threshold));
  return propose(store, pairs, kEmbeddingMethod, now_ms);
}

}  // namespace vesk_graph::merge
