// Finding the project clusters of the last 30 days and writing them as project nodes.
#include <utility>

#include "vesk_base/try.h"
#include "vesk_daemon/passes/projects_pass.h"
#include "vesk_graph/cluster/co_occurrence.h"
#include "vesk_graph/session.h"

namespace vesk_daemon {

// Refines each co-occurrence cluster with vesk_graph::cluster::refine at kClusterRefineThreshold
// and flattens the resulting parts into one list, keeping the clusters' order. A cluster for which
// refine returns no parts adds nothing.
std::vector<vesk_graph::cluster::Cluster> refine_with_embeddings(std::vector<vesk_graph::cluster::Cluster> clusters,
                                                                 const vesk_graph::cluster::Embeddings& vectors) {
  std::vector<vesk_graph::cluster::Cluster> refined;
  for (const auto& cluster : clusters) {
    for (auto& part : vesk_graph::cluster::refine(cluster, vectors, kClusterRefineThreshold)) {
      refined.push_back(std::move(part));
    }
  }
  return refined;
}

Result<std::vector<vesk_graph::cluster::Cluster>> find_project_clusters(vesk_store::StoreReader& store,
                                                                        std::string_view model, std::int64_t now_ms) {
  // The window starts kClusterWindowMs before now_ms. A failure in segmenting or in co-occurrence
  // returns early through VESK_TRY.
  const std::int64_t since = now_ms - kClusterWindowMs;
  const auto sessions = VESK_TRY(vesk_graph::session::segment(store, since, kClusterMaxFloorRun));
  auto clusters = VESK_TRY(vesk_graph::cluster::co_occurrence(store, sessions, kClusterMinSessions));

  // Only the members' vectors are read: refinement looks at nothing else.
  std::vector<vesk_types::NodeId> members;
  for (const auto& cluster : clusters) members.insert(members.end(), cluster.node_ids.begin(), cluster.node_ids.end());
  auto stored = store.node_embeddings_of(model, members);
  // When the embeddings can't be read, or none are stored for this model, the unrefined
  // co-occurrence clusters are returned instead of an error. A missing model therefore only skips
  // refinement.
  if (!stored || stored->empty()) return clusters;
  vesk_graph::cluster::Embeddings vectors;
  for (auto& [node, vector] : *stored) vectors[node] = std::move(vector);
  return refine_with_embeddings(std::move(clusters), vectors);
}

// Sums each project's new sightings. shared_clusters counts the clusters beyond the first that
// landed on the same project: cluster_counts of 1, 3 and 2 give 0 + 2 + 1 = 3.
ProjectsWritten projects_written(const std::vector<vesk_graph::cluster::WrittenProject>& projects) {
  ProjectsWritten written;
  written.projects = projects.size();
  for (const auto& project : projects) {
    written.new_sightings += project.new_sightings;
    if (project.cluster_count > 1) written.shared_clusters += project.cluster_count - 1;
  }
  return written;
}

// Clusters and writes in one call, using the same store both for reading the clusters and for
// writing the project nodes.
Result<std::vector<vesk_graph::cluster::WrittenProject>> write_projects_now(vesk_store::Store& store,
                                                                           std::string_view model,
                                                                           std::int64_t now_ms) {
  const auto clusters = VESK_TRY(find_project_clusters(store, model, now_ms));
  return VESK_TRY(vesk_graph::cluster::write_projects(store, clusters, now_ms));
}

}  // namespace vesk_daemon
