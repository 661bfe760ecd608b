// Project clustering in two halves: the clustering off the main loop, the writing on it.
#include "vesk_daemon/passes/projects_pass.h"

#include <algorithm>
#include <span>

#include "vesk_daemon/daemon.h"
#include "vesk_daemon/passes/stretch.h"

namespace vesk_daemon {

ProjectsPass::ProjectsPass(SharedReader reader, std::string model)
    : reader_(std::move(reader)), model_(std::move(model)) {}

void ProjectsPass::start(Daemon& daemon) {
  if (running()) return;
  const std::int64_t now_ms = daemon.clock.wall_ms();
  if (!reader_) {
    auto written = write_projects_now(daemon.store, model_, now_ms);
    ready_ = written ? Result<ProjectsWritten>(projects_written(*written)) : std::unexpected(written.error());
    return;
  }
  const bool started =
      thread_.start([reader = reader_, model = model_, now_ms]() -> Result<std::vector<vesk_graph::cluster::Cluster>> {
        auto held = reader->lock();
        if (!held) return std::unexpected(Error("the read connection is unavailable"));
        return find_project_clusters(**held, model, now_ms);
      });
  if (!started) ready_ = std::unexpected(Error("could not start the clustering thread"));
}

std::optional<Result<ProjectsWritten>> ProjectsPass::collect(Daemon& daemon) {
  if (ready_) return std::exchange(ready_, std::nullopt);
  if (!writing_) {
    std::optional<Result<ProjectsWritten>> lost;
    auto found =
        thread_.take([&] { lost = std::unexpected(Error("the clustering thread ended without answering")); });
    if (!found) return lost;
    if (!*found) return Result<ProjectsWritten>(std::unexpected(found->error()));
    writing_ = Writing{.clusters = std::move(**found), .next = 0, .written = {}};
  }

  // At least one step per stretch, so that every stretch moves on. A step writes some frames of
  // one cluster: its directory comes from its nodes alone and each frame gives its own sighting,
  // so the cluster written in parts writes what it would whole.
  Writing& w = *writing_;
  const auto spent = stretch_spent();
  const std::int64_t now_ms = daemon.clock.wall_ms();
  do {
    if (w.next == w.clusters.size()) break;
    const auto& cluster = w.clusters[w.next];
    const bool first_part = w.next_frame == 0;
    const std::size_t take = std::min(kProjectFramesPerStep, cluster.frame_ids.size() - w.next_frame);
    const vesk_graph::cluster::Cluster part{
        .node_ids = cluster.node_ids,
        .frame_ids = {cluster.frame_ids.begin() + static_cast<std::ptrdiff_t>(w.next_frame),
                      cluster.frame_ids.begin() + static_cast<std::ptrdiff_t>(w.next_frame + take)},
        .session_count = cluster.session_count};
    auto written = vesk_graph::cluster::write_projects(daemon.store, std::span(&part, 1), now_ms);
    if (!written) {
      writing_.reset();
      return Result<ProjectsWritten>(std::unexpected(Error(written.error())));
    }
    w.next_frame += take;
    if (w.next_frame >= cluster.frame_ids.size()) {
      ++w.next;
      w.next_frame = 0;
    }
    for (auto& project : *written) {
      // A cluster counts once, with its first part.
      if (!first_part) project.cluster_count = 0;
      auto same = std::ranges::find(w.written, project.node_id, &vesk_graph::cluster::WrittenProject::node_id);
      if (same == w.written.end()) {
        w.written.push_back(std::move(project));
      } else {
        same->new_sightings += project.new_sightings;
        same->cluster_count += project.cluster_count;
      }
    }
  } while (!spent());
  if (w.next < w.clusters.size()) return std::nullopt;
  auto done = projects_written(w.written);
  writing_.reset();
  return Result<ProjectsWritten>(done);
}

}  // namespace vesk_daemon
