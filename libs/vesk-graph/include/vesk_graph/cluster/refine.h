#pragma once
// Refinement: one coarse cluster split into parts whose labels mean alike, by label vectors.
// Refinement only ever splits; it never creates a cluster.

#include <span>
#include <unordered_map>
#include <vector>

#include "vesk_graph/cluster/cluster.h"
#include "vesk_types/ids.h"

namespace vesk_graph::cluster {

// The label vectors refinement reads, by node.
using Embeddings = std::unordered_map<vesk_types::NodeId, std::vector<float>>;

// The parts of `cluster`, largest first, or the cluster alone when too few of its nodes have
// vectors or some vector node has no similar partner. Nodes without vectors join the first part.
std::vector<Cluster> refine(const Cluster& cluster, const Embeddings& embeddings, float threshold);

}  // namespace vesk_graph::cluster
