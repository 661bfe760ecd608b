// The daemon's loop steps: the passes joined to the inner steps.
#include "vesk_daemon/daemon_steps.h"

#include <fmt/format.h>

#include <cassert>
#include <ostream>

#include "vesk_base/try.h"
#include "vesk_daemon/daemon.h"
#include "vesk_daemon/passes/backfill.h"
#include "vesk_daemon/status_line.h"

namespace vesk_daemon {

namespace {

// The daemon's own backfill prints no progress; this stream takes the lines and drops them.
class Discard final : public std::streambuf {
 protected:
  // Returns a non-eof value for every character, so the ostream never enters a failed state while
  // nothing is stored.
  int overflow(int c) override { return c == traits_type::eof() ? traits_type::not_eof(c) : c; }
};

}  // namespace

// relate and profile share the keychain access and the relation config. merges and projects share
// the reader and the embedding model. The inner steps must not be null.
DaemonSteps::DaemonSteps(std::unique_ptr<LoopSteps> inner, SharedReader reader, PassSettings settings)
    : relate(settings.access, settings.relate),
      profile(settings.access, settings.relate),
      embed(settings.access, settings.embed),
      merges(reader, settings.embed.model),
      projects(reader, settings.embed.model),
      inner_(std::move(inner)) {
  assert(inner_ != nullptr);
}

std::unique_ptr<DaemonSteps> DaemonSteps::system(std::unique_ptr<LoopSteps> inner,
                                                 const vesk_store::key::SqlKey& main_key) {
  // The reader stays null when the serving reader can't be opened. Passes built with a null reader
  // then work on the writer, as ProjectsPass::start does.
  SharedReader reader;
  if (auto opened = vesk_store::StoreReader::open_serving_default(main_key)) {
    reader = std::make_shared<vesk_base::Guarded<vesk_store::StoreReader>>(std::move(*opened));
  } else {
    status_line(fmt::format("background reads run on the writer: {}", Error(opened.error()).text()));
  }
  return std::make_unique<DaemonSteps>(std::move(inner), std::move(reader));
}

Result<BackfillReport> DaemonSteps::backfill_slice(Daemon& daemon) {
  Discard sink;
  std::ostream quiet(&sink);
  // stretch_spent bounds each call to one slice. The rest is picked up in later turns by
  // collect_background.
  auto report = backfill_into(daemon.store, false, daemon.clock.wall_ms(), quiet, stretch_spent());
  // Continuation is set only when the slice succeeded and reported itself incomplete. An error
  // clears it, so a failing backfill is reported once and not retried each turn.
  backfill_continues_ = report && !report->complete;
  return report;
}

Result<std::uint64_t> DaemonSteps::backfill(Daemon& daemon) {
  // Reports only the sightings written by this one slice.
  return VESK_TRY(backfill_slice(daemon)).sightings_written;
}

// Only starts the pass. The empty ProjectsWritten returned here means nothing has been written
// yet.
Result<ProjectsWritten> DaemonSteps::write_projects(Daemon& daemon) {
  // The clustering thread's projects are written when it comes back (collect_projects).
  projects.start(daemon);
  return ProjectsWritten{};
}

// Runs every turn: it collects embeddings and merges, then runs one more backfill slice while an
// earlier slice reported it was incomplete.
void DaemonSteps::collect_background(Daemon& daemon, std::int64_t now_ms) {
  embed.collect(daemon, now_ms);
  merges.collect(daemon, now_ms);
  if (backfill_continues_) {
    if (auto more = backfill_slice(daemon); !more) {
      status_line(fmt::format("backfill failed: {}", more.error().text()));
    } else if (more->sightings_written > 0) {
      status_line(fmt::format("backfill: {} new sighting(s) from agent history", more->sightings_written));
    }
  }
}

}  // namespace vesk_daemon
