// What agent-context requests leave for the main loop: bounded queued writes and one coalesced
// rebuild.
#include "vesk_daemon/context/context_writes.h"

#include "vesk_daemon/context/context_install.h"
#include "vesk_daemon/context/rules_generation.h"
#include "vesk_daemon/daemon.h"

namespace vesk_daemon {

bool reserve_context_write(SharedState& shared) {
  auto queued = shared.context_writes_queued.load(std::memory_order_relaxed);
  do {
    if (queued >= kQueuedContextWritesMax) return false;
  } while (!shared.context_writes_queued.compare_exchange_weak(queued, queued + 1, std::memory_order_relaxed));
  return true;
}

void release_context_write(SharedState& shared) {
  auto queued = shared.context_writes_queued.load(std::memory_order_relaxed);
  while (queued > 0 &&
         !shared.context_writes_queued.compare_exchange_weak(queued, queued - 1, std::memory_order_relaxed)) {
  }
}

void want_context_rebuild(SharedState& shared) { shared.context_rebuild_wanted.store(true, std::memory_order_release); }

void rebuild_if_wanted(Daemon& daemon, std::int64_t now_ms) {
  auto& shared = *daemon.shared;
  if (!shared.context_rebuild_wanted.exchange(false, std::memory_order_acq_rel)) return;
  auto rules = rules_with_generation(shared);
  if (!rules) return;
  // Lock order: ranking cache, then (inside the build) the delivery database, then the context.
  auto ranking = shared.ranking.lock();
  if (!ranking) return;
  const BuildStamp stamp{rules->generation, shared.injection_generation.load(std::memory_order_acquire)};
  install_if_current(shared, daemon.steps->build_injection(daemon, *rules->rules, **ranking, now_ms), stamp);
}

}  // namespace vesk_daemon
