// The loop steps the daemon runs with: the capture steps, and the background passes (relations,
// profile, embeddings, merge proposals, agent-history backfill, project clustering) beside them.
#pragma once

#include <chrono>
#include <memory>

#include "vesk_daemon/keychain_access.h"
#include "vesk_daemon/loop_steps.h"
#include "vesk_daemon/passes/backfill.h"
#include "vesk_daemon/passes/embed_pass.h"
#include "vesk_daemon/passes/merge_pass.h"
#include "vesk_daemon/passes/profile_pass.h"
#include "vesk_daemon/passes/projects_pass.h"
#include "vesk_daemon/passes/relate_pass.h"
#include "vesk_daemon/passes/stretch.h"
#include "vesk_daemon/passes/shared_reader.h"
#include "vesk_embed/hosted.h"
#include "vesk_relate/hosted/config.h"
#include "vesk_store/key.h"

namespace vesk_daemon {

// Where the passes send and how they find their credentials; the defaults are the daemon's own.
struct PassSettings {
  KeychainAccess access = KeychainAccess::system();
  vesk_relate::hosted::Config relate;
  vesk_embed::hosted::Config embed;
};

class DaemonSteps final : public LoopSteps {
 public:
  // `inner` carries out every step that is not a pass; `reader` carries the long reads of merge
  // proposals and clustering off the main loop (without one they run on the writer).
  DaemonSteps(std::unique_ptr<LoopSteps> inner, SharedReader reader, PassSettings settings = {});
  // The capture steps and a read connection of the main database opened with its key.
  static std::unique_ptr<DaemonSteps> system(std::unique_ptr<LoopSteps> inner, const vesk_store::key::SqlKey& main_key);

  // ---- the passes ----
  Result<std::uint64_t> backfill(Daemon& daemon) override;
  Result<ProjectsWritten> write_projects(Daemon& daemon) override;
  std::optional<Result<ProjectsWritten>> collect_projects(Daemon& daemon) override { return projects.collect(daemon); }
  void embed_pass(Daemon& daemon, std::int64_t now_ms) override { embed.start(daemon, now_ms); }
  void propose_merges(Daemon& daemon, std::int64_t now_ms) override { merges.start(daemon, now_ms); }
  void collect_background(Daemon& daemon, std::int64_t now_ms) override;
  bool relate_pass_running(const Daemon&) const override { return relate.running(); }
  void collect_relate_pass(Daemon& daemon, std::int64_t now_ms) override { relate.collect(daemon, now_ms); }
  void start_relate_pass(Daemon& daemon, std::int64_t now_ms) override { relate.start(daemon, now_ms); }
  bool profile_pass_running(const Daemon&) const override { return profile.running(); }
  bool collect_profile_pass(Daemon& daemon, std::int64_t now_ms) override { return profile.collect(daemon, now_ms); }
  void start_profile_pass(Daemon& daemon, std::int64_t now_ms) override { profile.start(daemon, now_ms); }

  // ---- everything else, carried out by the inner steps ----
  void carry_out(Daemon& daemon, vesk_capture::lifecycle::Transition transition) override {
    inner_->carry_out(daemon, transition);
  }
  bool capture_running(const Daemon& daemon) const override { return inner_->capture_running(daemon); }
  void stop_capture(Daemon& daemon, vesk_capture::lifecycle::Inhibitor why) override {
    inner_->stop_capture(daemon, why);
  }
  void expire_timed_pauses(Daemon& daemon, std::int64_t now_ms) override {
    inner_->expire_timed_pauses(daemon, now_ms);
  }
  void poll_screen_recording_permission(Daemon& daemon) override { inner_->poll_screen_recording_permission(daemon); }
  void retry_capture_if_backoff_elapsed(Daemon& daemon) override { inner_->retry_capture_if_backoff_elapsed(daemon); }
  std::uint64_t record_dropped_frames(Daemon& daemon, std::int64_t now_ms) override {
    return inner_->record_dropped_frames(daemon, now_ms);
  }
  Result<std::size_t> drain_frames(Daemon& daemon, std::int64_t now_ms) override {
    return inner_->drain_frames(daemon, now_ms);
  }
  bool collect_ocr(Daemon& daemon) override { return inner_->collect_ocr(daemon); }
  std::uint64_t close_ocr_queue(Daemon& daemon) override { return inner_->close_ocr_queue(daemon); }
  void resolve_pending_scopes(Daemon& daemon) override { inner_->resolve_pending_scopes(daemon); }
  void learning_pass(Daemon& daemon, std::int64_t now_ms) override { inner_->learning_pass(daemon, now_ms); }
  vesk_server::proto::Response run_write(Daemon& daemon, WriteOp op) override {
    return inner_->run_write(daemon, std::move(op));
  }
  std::optional<vesk_graph::inject::Injection> build_injection(Daemon& daemon,
                                                                const vesk_store::blocklist::Blocklist& rules,
                                                                const vesk_graph::RankingCache& cache,
                                                                std::int64_t now_ms) override {
    return inner_->build_injection(daemon, rules, cache, now_ms);
  }
  Result<std::size_t> reconcile_receipts(Daemon& daemon, vesk_engine_store::EngineStore& engine) override {
    return inner_->reconcile_receipts(daemon, engine);
  }

  LoopSteps& inner() { return *inner_; }
  // Whether the last stretch of the backfill left more to read on the next turn.
  bool backfill_continues() const { return backfill_continues_; }

  RelatePass relate;
  ProfilePass profile;
  EmbedPass embed;
  MergePass merges;
  ProjectsPass projects;

 private:
  // One stretch of the backfill: a large history goes in over several turns.
  Result<BackfillReport> backfill_slice(Daemon& daemon);

  std::unique_ptr<LoopSteps> inner_;
  // The hourly backfill ran out of its slice: the next turns go on with it.
  bool backfill_continues_ = false;
};

}  // namespace vesk_daemon
