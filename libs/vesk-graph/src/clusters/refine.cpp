// Refinement of a cluster by the similarity of its nodes' label vectors.

#include "vesk_graph/cluster/refine.h"

#include <algorithm>
#include <cstdint>
#include <span>

#include "disjoint_sets.h"
#include "vesk_graph/similarity.h"

namespace vesk_graph::cluster {

using vesk_types::NodeId;

// Splits a cluster into groups of nodes whose label vectors are linked by similarity, or returns
// it unchanged as a one-element list; nodes without a vector never decide the split and all go to
// the largest part.
std::vector<Cluster> refine(const Cluster& cluster, const Embeddings& embeddings, float threshold) {
  if (cluster.node_ids.empty() || embeddings.empty()) return {cluster};
  std::vector<NodeId> vector_nodes;
  std::vector<NodeId> plain_nodes;
  std::vector<std::span<const float>> vectors;
  for (const NodeId node : cluster.node_ids) {
    if (const auto it = embeddings.find(node); it != embeddings.end()) {
      vector_nodes.push_back(node);
      vectors.emplace_back(it->second);
    } else {
      plain_nodes.push_back(node);
    }
  }
  // Too few vectors to judge keeps the cluster whole: under two vector nodes, or fewer than half
  // the members by integer division (a cluster of 5 needs at least 2).
  if (vector_nodes.size() < 2 || vector_nodes.size() < cluster.node_ids.size() / 2) return {cluster};

  detail::DisjointSets sets(static_cast<std::uint32_t>(vector_nodes.size()));
  // Joins are transitive: if a~b and b~c, then a, b and c share a group even when a and c are not
  // similar.
  for (const auto& [i, j] : similarity::similar_pairs(vectors, threshold)) sets.join(i, j);
  const auto groups = sets.groups();
  // A split only when every vector node has a similar partner.
  if (std::ranges::any_of(groups, [](const auto& g) { return g.size() == 1; })) return {cluster};

  std::vector<Cluster> parts;
  for (const auto& group : groups) {
    // Each part keeps the whole cluster's frames and session count, not only those of its own
    // members.
    Cluster part{.node_ids = {}, .frame_ids = cluster.frame_ids, .session_count = cluster.session_count};
    for (const std::uint32_t i : group) part.node_ids.push_back(vector_nodes[i]);
    std::ranges::sort(part.node_ids);
    parts.push_back(std::move(part));
  }
  // Largest part first; stable, so parts of equal size keep the order of groups().
  std::ranges::stable_sort(parts, [](const Cluster& x, const Cluster& y) { return x.node_ids.size() > y.node_ids.size(); });
  // The nodes without vectors join the largest part, which is sorted and deduplicated again so it
  // stays ascending like the others.
  auto& first = parts.front().node_ids;
  first.insert(first.end(), plain_nodes.begin(), plain_nodes.end());
  std::ranges::sort(first);
  first.erase(std::unique(first.begin(), first.end()), first.end());
  return parts;
}

}  // namespace vesk_graph::cluster
