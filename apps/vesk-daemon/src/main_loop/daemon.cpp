// The record of the main loop: its construction, the feeding of the capture state machine and the
// execution of queued writes.
#include "vesk_daemon/daemon.h"

#include <cassert>

#include "main_loop/timers.h"
#include "vesk_capture/lifecycle_events.h"

namespace vesk_daemon {

namespace {

InputPoll system_input_poll() {
  return [](std::int64_t now_ms, std::int64_t window_ms, bool& locked) {
    return vesk_capture::events::poll(now_ms, window_ms, locked);
  };
}

}  // namespace

Daemon::Daemon(DaemonParts parts)
    : store(std::move(parts.store)),
      shared(std::move(parts.shared)),
      write_rx(std::move(parts.write_rx)),
      lifecycle_rx(std::move(parts.lifecycle_rx)),
      lifecycle(parts.idle_after_ms),
      force_active(parts.force_active),
      embedder(std::move(parts.embedder)),
      relation_extractor(std::move(parts.relation_extractor)),
      profile_settings(std::move(parts.profile_settings)),
      steps(parts.steps ? std::move(parts.steps) : std::make_unique<LoopSteps>()),
      clock(*parts.clock),
      poll_input(parts.poll_input ? std::move(parts.poll_input) : system_input_poll()) {
  assert(shared != nullptr);
  started = clock.monotonic();
  last_poll = started;
  timers = std::make_unique<LoopTimers>(started, parts.profile_first);
}

Daemon::~Daemon() = default;

void Daemon::feed(vesk_capture::lifecycle::Event event) {
  if (auto transition = lifecycle.on(event)) steps->carry_out(*this, *transition);
  mirror_inhibitors();
}

void Daemon::mirror_inhibitors() { shared->capture.inhibitor_bits.store(lifecycle.flags()); }

void Daemon::answer_write(WriteJob job) {
  auto response = steps->run_write(*this, std::move(job.op));
  // A requester that gave up has closed its end; the write is done all the same.
  (void)job.reply.send(std::move(response));
}

void Daemon::serve_writes() {
  // Only the jobs waiting now: one that arrives meanwhile waits for the next call, so a steady
  // stream of writes cannot hold the loop here.
  std::vector<WriteJob> waiting;
  while (auto job = write_rx.try_recv()) waiting.push_back(std::move(*job));
  for (auto& job : waiting) answer_write(std::move(job));
}

}  // namespace vesk_daemon
