// The main loop's record: the writer store, the receiving ends of the worker channels, the timers
// and counters, and the state shared with the request handler. Owned by the main thread.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "vesk_base/channel.h"
#include "vesk_capture/lifecycle.h"
#include "vesk_daemon/error.h"
#include "vesk_daemon/loop_clock.h"
#include "vesk_daemon/loop_steps.h"
#include "vesk_daemon/shared_state.h"
#include "vesk_daemon/write_job.h"
#include "vesk_embed/embedder.h"
#include "vesk_relate/extractor.h"
#include "vesk_relate/hosted/config.h"
#include "vesk_store/store.h"
#include "vesk_types/trigger_kind.h"

namespace vesk_daemon {

class LoopTimers;

// The session's lock state and recent input: the events of one poll, in order (a lock change
// against `locked`, which it updates; Activity when there was input within `window_ms`; a Tick).
using InputPoll = std::function<std::vector<vesk_capture::lifecycle::Event>(std::int64_t now_ms,
                                                                           std::int64_t window_ms, bool& locked)>;

// The screen-recording permission as last observed.
enum class PermissionSeen : std::uint8_t { missing = 0, granted = 1, unknown = 2 };

// Everything the record is built from at the end of start-up.
struct DaemonParts {
  vesk_store::Store store;
  std::shared_ptr<SharedState> shared;
  WriteReceiver write_rx;
  vesk_base::channel::Receiver<vesk_capture::lifecycle::Event> lifecycle_rx;
  std::int64_t idle_after_ms = 300'000;
  std::chrono::seconds profile_first{600};
  std::shared_ptr<const vesk_embed::Embedder> embedder;
  std::shared_ptr<const vesk_relate::RelationExtractor> relation_extractor;
  std::optional<std::pair<vesk_relate::hosted::Config, std::string>> profile_settings;
  bool force_active = false;
  std::unique_ptr<LoopSteps> steps;
  LoopClock* clock = &LoopClock::system();
  InputPoll poll_input;
};

class Daemon {
 public:
  // Sets the timers at the clock's current instant.
  explicit Daemon(DaemonParts parts);
  ~Daemon();
  Daemon(const Daemon&) = delete;
  Daemon& operator=(const Daemon&) = delete;

  // ---- the loop ----
  // Runs turns until the deadline, if there is one, then shuts down in order and prints the
  // totals. Without a deadline it never returns.
  void run(std::optional<LoopClock::Instant> deadline);
  // One turn: events, frames and text, due timers, queued writes, then the wait.
  void turn();

  // ---- steps of a turn that are the loop's own ----
  // Feeds one event to the capture state machine and carries out what it answers.
  void feed(vesk_capture::lifecycle::Event event);
  // Publishes the active capture inhibitors to the shared state.
  void mirror_inhibitors();
  // The growth line: database size and its rate since start, frames, text rows and their share.
  void report_growth();
  // Retention and the pixel budget; prints what they removed.
  Result<void> run_gc(std::int64_t now_ms);
  // Builds the current agent context from the current rules and cache and puts it in place.
  void rebuild_injection(std::int64_t now_ms);
  // Puts a context in place of the current one and raises the context generation; nothing when
  // its lock is poisoned.
  void publish_injection(std::optional<vesk_graph::inject::Injection> context);
  // Executes every write already queued, in arrival order; writes queued meanwhile wait for the
  // next call.
  void serve_writes();
  // Executes one job and sends its reply, dropped quietly when nobody waits for it.
  void answer_write(WriteJob job);
  // Executes one write on the main thread; every failure is an error reply.
  vesk_server::proto::Response run_write(WriteOp op);
  // Establishes, in the order they came, the agent work scopes that agent-context requests left
  // behind, emptying the list (src/writes/package_writes.cpp).
  void resolve_pending_scopes();
  // The orderly stop of a timed run, then its totals.
  void shutdown();
  void print_totals();

  // ---- fields (a record: the loop's steps read and change them) ----
  vesk_store::Store store;  // the writer: the main thread is the only one
  std::shared_ptr<SharedState> shared;
  WriteReceiver write_rx;
  vesk_base::channel::Receiver<vesk_capture::lifecycle::Event> lifecycle_rx;
  vesk_capture::lifecycle::Lifecycle lifecycle;
  std::unique_ptr<LoopTimers> timers;
  LoopClock::Instant started;
  LoopClock::Instant last_poll;
  bool last_locked = false;
  bool force_active = false;
  PermissionSeen permission_seen = PermissionSeen::unknown;

  std::shared_ptr<const vesk_embed::Embedder> embedder;
  std::shared_ptr<const vesk_relate::RelationExtractor> relation_extractor;
  std::optional<std::pair<vesk_relate::hosted::Config, std::string>> profile_settings;

  std::int64_t initial_db_bytes = 0;
  std::uint64_t frames_stored = 0;
  std::uint64_t frames_skipped = 0;
  std::uint64_t node_writes = 0;
  std::uint64_t sightings_recorded = 0;
  std::uint64_t frames_forgotten = 0;
  std::uint64_t ax_unavailable = 0;
  std::uint64_t ax_unmatched = 0;
  std::uint64_t ocr_pending = 0;
  std::map<vesk_types::TriggerKind, std::uint64_t> ocr_shed_by_trigger;

  std::unique_ptr<LoopSteps> steps;
  LoopClock& clock;
  InputPoll poll_input;

 private:
  void hourly_work(std::int64_t now_ms);
};

}  // namespace vesk_daemon
