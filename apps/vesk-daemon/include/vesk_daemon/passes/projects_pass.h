// Project clustering: the last 30 days of work cut into sessions, nodes seen together grouped into
// clusters and split by their label vectors off the main loop; the clusters written as project
// nodes on it.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "vesk_daemon/error.h"
#include "vesk_daemon/loop_steps.h"
#include "vesk_daemon/passes/off_loop.h"
#include "vesk_daemon/passes/shared_reader.h"
#include "vesk_graph/cluster/cluster.h"
#include "vesk_graph/cluster/projects.h"
#include "vesk_graph/cluster/refine.h"
#include "vesk_store/store.h"

namespace vesk_daemon {

class Daemon;

inline constexpr std::int64_t kClusterWindowMs = 2'592'000'000;  // 30 days
inline constexpr std::uint64_t kClusterMaxFloorRun = 5;
inline constexpr std::uint64_t kClusterMinSessions = 2;
inline constexpr float kClusterRefineThreshold = 0.82F;
// Frames of a cluster written in one step: a cluster of many frames is written over several.
inline constexpr std::size_t kProjectFramesPerStep = 256;

// Each cluster replaced by its refined parts, in order.
std::vector<vesk_graph::cluster::Cluster> refine_with_embeddings(std::vector<vesk_graph::cluster::Cluster> clusters,
                                                                 const vesk_graph::cluster::Embeddings& vectors);

// The clusters of the work since 30 days before `now_ms`, refined by the stored label vectors of
// `model` when there are any (a failed vector read only skips the refinement). Only reads.
Result<std::vector<vesk_graph::cluster::Cluster>> find_project_clusters(vesk_store::StoreReader& store,
                                                                        std::string_view model, std::int64_t now_ms);

// What the loop reports of the written projects.
ProjectsWritten projects_written(const std::vector<vesk_graph::cluster::WrittenProject>& projects);

// Finding and writing in one call, on the writer.
Result<std::vector<vesk_graph::cluster::WrittenProject>> write_projects_now(vesk_store::Store& store,
                                                                           std::string_view model,
                                                                           std::int64_t now_ms);

class ProjectsPass {
 public:
  // `reader` carries the clustering off the main loop; without one it runs on the writer.
  ProjectsPass(SharedReader reader, std::string model);

  // While clustering runs and while its clusters are being written.
  bool running() const { return thread_.running() || writing_.has_value(); }
  // Starts clustering; nothing while a run is still in flight. Without a reader it clusters and
  // writes at once, and the result is what the next collect gives.
  void start(Daemon& daemon);
  // Writes the next stretch of clusters of a run that has come back; what the run wrote once its
  // last cluster is written, else none.
  std::optional<Result<ProjectsWritten>> collect(Daemon& daemon);

 private:
  // The clusters of one run, written a stretch at a time; a directory's entries are summed.
  struct Writing {
    std::vector<vesk_graph::cluster::Cluster> clusters;
    std::size_t next = 0;        // the cluster being written
    std::size_t next_frame = 0;  // its first frame not yet written
    std::vector<vesk_graph::cluster::WrittenProject> written;
  };

  SharedReader reader_;
  std::string model_;
  OffLoop<Result<std::vector<vesk_graph::cluster::Cluster>>> thread_;
  std::optional<Writing> writing_;
  std::optional<Result<ProjectsWritten>> ready_;
};

}  // namespace vesk_daemon
