// Project clustering in two halves: the clustering off the main loop, the writing on it.
#include "vesk_daemon/passes/projects_pass.h"

#include "vesk_daemon/daemon.h"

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
  std::optional<Result<ProjectsWritten>> lost;
  auto found = thread_.take([&] { lost = std::unexpected(Error("the clustering thread ended without answering")); });
  if (!found) return lost;
  if (!*found) return Result<ProjectsWritten>(std::unexpected(found->error()));
  auto written = vesk_graph::cluster::write_projects(daemon.store, **found, daemon.clock.wall_ms());
  if (!written) return Result<ProjectsWritten>(std::unexpected(Error(written.error())));
  return Result<ProjectsWritten>(projects_written(*written));
}

}  // namespace vesk_daemon
