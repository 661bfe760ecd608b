#pragma once
// Project nodes from clusters: each cluster is assigned the working directory that coding-agent
// sessions most often associate with its nodes; one "project" node per directory, with one
// sighting per frame of its clusters. A second run over the same clusters writes nothing.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "vesk_graph/cluster/cluster.h"
#include "vesk_store/error.h"
#include "vesk_store/store.h"
#include "vesk_types/ids.h"

namespace vesk_graph::cluster {

inline constexpr std::string_view kProjectType = "project";
inline constexpr std::string_view kProjectExtractor = "cluster-cooccurrence-1";
inline constexpr double kProjectConfidence = 0.7;
// The application text of a project sighting's deduplication key, and its bucket: one sighting
// per directory and 5 minutes.
inline constexpr std::string_view kProjectDedupSource = "cluster";
inline constexpr std::int64_t kProjectBucketMs = 300'000;

struct WrittenProject {
  std::string label;
  vesk_types::NodeId node_id;
  std::uint64_t new_sightings = 0;  // inserted by this run; refused duplicates not counted
  std::uint64_t cluster_count = 0;  // clusters whose dominant directory gave this entry

  friend bool operator==(const WrittenProject&, const WrittenProject&) = default;
};

// The last component of a working directory, trailing slashes ignored, exactly as written; empty
// for the root.
std::string project_label(std::string_view cwd);

// One entry per directory, in the order its first cluster came. A store error ends the run; what
// was written before it stays.
vesk_store::Result<std::vector<WrittenProject>> write_projects(vesk_store::Store& store,
                                                               std::span<const Cluster> clusters, std::int64_t now_ms);

}  // namespace vesk_graph::cluster
