// The steps of the main loop that capture, reading, the hosted passes, the write executor and the
// agent-context build carry out. The loop calls them at their places in a turn; a step whose part
// is not plugged in does nothing and reports nothing to do.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>

#include "vesk_capture/lifecycle.h"
#include "vesk_daemon/error.h"
#include "vesk_daemon/write_job.h"
#include "vesk_engine_store/engine_store.h"
#include "vesk_graph/inject/injection.h"
#include "vesk_graph/ranking_cache.h"
#include "vesk_proto/response.h"
#include "vesk_store/blocklist/blocklist.h"

namespace vesk_daemon {

class Daemon;

// What one clustering run wrote.
struct ProjectsWritten {
  std::size_t projects = 0;
  std::uint64_t new_sightings = 0;
  // Over the projects: clusters written into each beyond the first.
  std::uint64_t shared_clusters = 0;
};

class LoopSteps {
 public:
  virtual ~LoopSteps() = default;

  // ---- capture control ----
  // Starts or stops the capture streams as the state machine asks.
  virtual void carry_out(Daemon&, vesk_capture::lifecycle::Transition) {}
  virtual bool capture_running(const Daemon&) const { return false; }
  virtual void stop_capture(Daemon&, vesk_capture::lifecycle::Inhibitor) {}
  virtual void expire_timed_pauses(Daemon&, std::int64_t /*now_ms*/) {}
  virtual void poll_screen_recording_permission(Daemon&) {}
  virtual void retry_capture_if_backoff_elapsed(Daemon&) {}
  // Frames the streams dropped since the last turn.
  virtual std::uint64_t record_dropped_frames(Daemon&, std::int64_t /*now_ms*/) { return 0; }

  // ---- frames and their text ----
  // The number of frames taken from the frame channel.
  virtual Result<std::size_t> drain_frames(Daemon&, std::int64_t /*now_ms*/) { return 0; }
  // Whether reading results are still outstanding.
  virtual bool collect_ocr(Daemon&) { return false; }
  // Closes the reading queue at shutdown; the number of jobs it still held.
  virtual std::uint64_t close_ocr_queue(Daemon&) { return 0; }

  // ---- hourly work ----
  // New sightings written from agent history.
  virtual Result<std::uint64_t> backfill(Daemon&) { return 0; }
  virtual Result<ProjectsWritten> write_projects(Daemon&) { return ProjectsWritten{}; }
  // Defaults to the daemon's own (Daemon::resolve_pending_scopes).
  virtual void resolve_pending_scopes(Daemon& daemon);
  virtual void embed_pass(Daemon&, std::int64_t /*now_ms*/) {}
  virtual void propose_merges(Daemon&, std::int64_t /*now_ms*/) {}
  // Files what the threads of the embedding pass and the merge proposals brought back (every turn).
  virtual void collect_background(Daemon&, std::int64_t /*now_ms*/) {}
  // Projects written from a clustering run that came back since the last turn (every turn); none
  // while no run has come back.
  virtual std::optional<Result<ProjectsWritten>> collect_projects(Daemon&) { return std::nullopt; }

  // ---- hosted passes ----
  virtual bool relate_pass_running(const Daemon&) const { return false; }
  virtual void collect_relate_pass(Daemon&, std::int64_t /*now_ms*/) {}
  virtual void start_relate_pass(Daemon&, std::int64_t /*now_ms*/) {}
  virtual void learning_pass(Daemon& daemon, std::int64_t now_ms);
  virtual bool profile_pass_running(const Daemon&) const { return false; }
  // Whether a new profile was stored.
  virtual bool collect_profile_pass(Daemon&, std::int64_t /*now_ms*/) { return false; }
  virtual void start_profile_pass(Daemon&, std::int64_t /*now_ms*/) {}

  // ---- writes and the agent context ----
  // These three default to the daemon's own write executor, context build and reconciliation;
  // tests of the loop replace them.
  // Executes one write on the main thread (Daemon::run_write).
  virtual vesk_server::proto::Response run_write(Daemon& daemon, WriteOp op);
  // The current agent context from these rules and this cache, or none.
  virtual std::optional<vesk_graph::inject::Injection> build_injection(Daemon& daemon,
                                                                        const vesk_store::blocklist::Blocklist& rules,
                                                                        const vesk_graph::RankingCache& ranking,
                                                                        std::int64_t now_ms);
  // Drops delivery receipts of transitions that no longer exist; how many were dropped. Called
  // with the delivery database's lock held.
  virtual Result<std::size_t> reconcile_receipts(Daemon& daemon, vesk_engine_store::EngineStore& engine);
};

}  // namespace vesk_daemon
