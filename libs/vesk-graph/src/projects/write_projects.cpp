// Project nodes from clusters: grouped by each cluster's dominant working directory, one node per
// directory and one sighting per frame of its clusters.

#include "vesk_graph/cluster/projects.h"

#include <algorithm>
#include <map>
#include <string>
#include <unordered_set>
#include <utility>

#include "vesk_base/try.h"
#include "vesk_store/knowledge/node.h"
#include "vesk_types/dedup_key.h"
#include "vesk_types/sighting.h"

namespace vesk_graph::cluster {

using vesk_types::FrameId;
using vesk_types::NodeId;

namespace {

struct Directory {
  std::vector<FrameId> frames;  // the clusters' frames in order, duplicates kept
  std::uint64_t clusters = 0;
};

// The store refuses a second sighting of the node with a key it has, so a frame already looked
// at, or a key already offered, in this run is passed over: the result is the same, and a
// directory's clusters, which share most frames and buckets, cost one write per bucket. The
// sightings are handed over together, so the writer commits a batch at a time.
vesk_store::Result<std::uint64_t> record_frames(vesk_store::Store& store, NodeId project, std::string_view cwd,
                                                std::span<const FrameId> frames) {
  const auto captured = VESK_TRY(store.frames_captured_at(frames));
  std::unordered_set<FrameId> frames_seen;
  std::unordered_set<std::string> keys_offered;
  std::vector<vesk_types::Sighting> sightings;
  for (const FrameId frame : frames) {
    if (!frames_seen.insert(frame).second) continue;
    const auto at = captured.find(frame);
    if (at == captured.end()) continue;  // forgotten since the clusters were made
    auto key = vesk_types::DedupKey::compute(kProjectDedupSource, cwd, at->second, kProjectBucketMs);
    if (!keys_offered.insert(key.text()).second) continue;
    sightings.push_back(vesk_types::Sighting{vesk_types::SightingTarget::node(project),
                                             vesk_types::SightingAnchor::frame(frame),
                                             at->second,
                                             vesk_types::SourceKind::ax,
                                             std::string(kProjectExtractor),
                                             kProjectConfidence,
                                             std::move(key)});
  }
  const auto recorded = VESK_TRY(store.record_sightings(sightings));
  return static_cast<std::uint64_t>(std::ranges::count_if(recorded, [](const auto& id) { return id.has_value(); }));
}

}  // namespace

std::string project_label(std::string_view cwd) {
  while (!cwd.empty() && cwd.back() == '/') cwd.remove_suffix(1);
  const std::size_t slash = cwd.rfind('/');
  return std::string(slash == std::string_view::npos ? cwd : cwd.substr(slash + 1));
}

vesk_store::Result<std::vector<WrittenProject>> write_projects(vesk_store::Store& store,
                                                               std::span<const Cluster> clusters, std::int64_t now_ms) {
  std::map<std::string, Directory, std::less<>> directories;
  std::vector<std::string> first_met;
  for (const Cluster& c : clusters) {
    auto cwd = VESK_TRY(store.dominant_cwd(c.node_ids));
    if (!cwd) continue;
    auto [it, added] = directories.try_emplace(*cwd);
    if (added) first_met.push_back(std::move(*cwd));
    it->second.frames.insert(it->second.frames.end(), c.frame_ids.begin(), c.frame_ids.end());
    ++it->second.clusters;
  }

  std::vector<WrittenProject> written;
  for (const std::string& cwd : first_met) {
    std::string label = project_label(cwd);
    if (label.empty()) continue;
    const Directory& dir = directories.find(cwd)->second;
    vesk_store::knowledge::NewNode node;
    node.node_type = std::string(kProjectType);
    node.label = label;
    node.display_label = label;
    node.ownership = vesk_store::knowledge::Ownership::personal;
    node.promotable = false;
    const NodeId project = VESK_TRY(store.upsert_node(node, now_ms));
    const std::uint64_t inserted = VESK_TRY(record_frames(store, project, cwd, dir.frames));
    written.push_back(WrittenProject{std::move(label), project, inserted, dir.clusters});
  }
  return written;
}

}  // namespace vesk_graph::cluster
