// One turn of the main loop and the loop itself: events, frames and text, the timers' work,
// queued writes, and the wait on the write queue.
#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <limits>

#include "main_loop/timers.h"
#include "vesk_daemon/daemon.h"
#include "vesk_daemon/status_line.h"

namespace vesk_daemon {

using namespace std::chrono_literals;
using vesk_capture::lifecycle::Event;

namespace {

// Between turns: short while frames or text are in flight or capture runs, long when idle.
constexpr std::chrono::milliseconds kBusyWait = 250ms;
constexpr std::chrono::milliseconds kIdleWait = 2000ms;

std::int64_t saturated_ms(LoopClock::Instant from, LoopClock::Instant to) {
  const auto elapsed = std::chrono::duration_cast<std::chrono::duration<double, std::milli>>(to - from).count();
  if (elapsed >= static_cast<double>(std::numeric_limits<std::int64_t>::max())) {
    return std::numeric_limits<std::int64_t>::max();
  }
  return std::max<std::int64_t>(0, static_cast<std::int64_t>(elapsed));
}

}  // namespace

void Daemon::run(std::optional<LoopClock::Instant> deadline) {
  // The first input poll looks back to the end of start-up.
  last_poll = clock.monotonic();
  for (;;) {
    if (deadline && clock.monotonic() >= *deadline) break;
    turn();
  }
  shutdown();
  print_totals();
}

void Daemon::turn() {
  const std::int64_t now = clock.wall_ms();

  while (auto event = lifecycle_rx.try_recv()) feed(*event);

  const auto polled_at = clock.monotonic();
  for (const Event& event : poll_input(now, saturated_ms(last_poll, polled_at), last_locked)) feed(event);
  last_poll = polled_at;

  if (force_active) feed(Event::activity(now));

  bool frames_pending = false;
  if (auto drained = steps->drain_frames(*this, now)) {
    frames_pending = *drained > 0;
  } else {
    status_line(fmt::format("frame handling failed: {}", drained.error().text()));
    frames_pending = true;
  }
  const bool ocr_outstanding = steps->collect_ocr(*this);

  if (timers->due(LoopTimer::growth, clock.monotonic())) {
    report_growth();
    timers->reset(LoopTimer::growth, clock.monotonic());
  }

  if (timers->due(LoopTimer::hourly, clock.monotonic())) hourly_work(now);

  steps->collect_relate_pass(*this, now);
  steps->collect_background(*this, now);
  if (auto projects = steps->collect_projects(*this); projects && report_projects(*projects)) rewarm(now);
  if (!steps->relate_pass_running(*this) && timers->due(LoopTimer::relate, clock.monotonic())) {
    steps->start_relate_pass(*this, now);
    timers->reset(LoopTimer::relate, clock.monotonic());
  }

  if (timers->due(LoopTimer::rebuild, clock.monotonic())) {
    rebuild_injection(now);
    timers->reset(LoopTimer::rebuild, clock.monotonic());
  }

  if (timers->due(LoopTimer::learning, clock.monotonic())) {
    steps->learning_pass(*this, now);
    timers->reset(LoopTimer::learning, clock.monotonic());
  }

  const bool profile_stored = steps->collect_profile_pass(*this, now);
  if (!steps->profile_pass_running(*this) && timers->due(LoopTimer::profile, clock.monotonic())) {
    steps->start_profile_pass(*this, now);
    timers->reset(LoopTimer::profile, clock.monotonic());
  }
  if (profile_stored) {
    serve_writes();
    rebuild_injection(now);
    timers->reset(LoopTimer::rebuild, clock.monotonic());
  }

  steps->expire_timed_pauses(*this, now);
  steps->poll_screen_recording_permission(*this);
  steps->retry_capture_if_backoff_elapsed(*this);
  const std::uint64_t dropped = steps->record_dropped_frames(*this, now);

  serve_writes();

  if (timers->due(LoopTimer::gc, clock.monotonic())) {
    if (auto gc = run_gc(now); !gc) status_line(fmt::format("gc failed: {}", gc.error().text()));
    steps->propose_merges(*this, now);
    timers->reset(LoopTimer::gc, clock.monotonic());
  }

  const bool busy = frames_pending || ocr_outstanding || dropped > 0 || shared->capture.capturing.load();
  const auto wait = busy ? kBusyWait : kIdleWait;

  (void)steps->collect_ocr(*this);

  auto job = clock.wait_for_write(write_rx, wait);
  if (job) {
    answer_write(std::move(*job));
    serve_writes();
  } else if (job.error() == vesk_base::channel::RecvTimeoutError::disconnected) {
    clock.sleep(wait);
  }
}

void Daemon::hourly_work(std::int64_t now) {
  bool found_anything = false;
  if (auto sightings = steps->backfill(*this); !sightings) {
    status_line(fmt::format("backfill failed: {}", sightings.error().text()));
  } else if (*sightings > 0) {
    found_anything = true;
    status_line(fmt::format("backfill: {} new sighting(s) from agent history", *sightings));
  }

  if (report_projects(steps->write_projects(*this))) found_anything = true;
  if (found_anything) rewarm(now);

  steps->resolve_pending_scopes(*this);
  steps->embed_pass(*this, now);
  timers->reset(LoopTimer::hourly, clock.monotonic());
  serve_writes();
}

bool Daemon::report_projects(const Result<ProjectsWritten>& written) {
  if (!written) {
    status_line(fmt::format("clustering failed: {}", written.error().text()));
    return false;
  }
  if (written->projects == 0) return false;
  status_line(fmt::format("{} project(s), {} new sighting(s) \u2014 names are in `veskd doctor`", written->projects,
                          written->new_sightings));
  if (written->shared_clusters != 0) {
    status_line(fmt::format(
        "{} cluster(s) shared a directory with another and were written as one project \u2014 the split has no "
        "name to live in",
        written->shared_clusters));
  }
  return true;
}

void Daemon::rewarm(std::int64_t now) {
  // A failed warm keeps the cache and context there are, without a word.
  auto fresh = vesk_graph::RankingCache::warm(store);
  if (!fresh) return;
  auto rules = rules_within(*shared);
  std::optional<vesk_graph::inject::Injection> context;
  if (rules) context = steps->build_injection(*this, **rules, *fresh, now);
  if (auto ranking = shared->ranking.lock()) **ranking = std::move(*fresh);
  if (rules) publish_injection(std::move(context));
}

}  // namespace vesk_daemon
