#pragma once
// Co-occurrence clustering: nodes that share at least a number of work sessions are joined, and
// joined nodes, transitively, form one cluster.

#include <cstdint>
#include <span>
#include <vector>

#include "vesk_graph/cluster/cluster.h"
#include "vesk_graph/session.h"
#include "vesk_store/error.h"
#include "vesk_store/store.h"

namespace vesk_graph::cluster {

// The clusters of the node sightings on the sessions' frames, `session_count` descending, then
// `node_ids` ascending. Only reads, with any handle.
//
// Only pairs of nodes sighted in a common session are counted, so the work grows with the sum of
// the squared node counts of the sessions rather than with the square of all nodes seen.
vesk_store::Result<std::vector<Cluster>> co_occurrence(vesk_store::StoreReader& store,
                                                       std::span<const session::Session> sessions,
                                                       std::uint64_t min_sessions);

}  // namespace vesk_graph::cluster
