// Rebuilding and publishing the current agent context.
#include "vesk_base/log.h"
#include "vesk_daemon/daemon.h"

namespace vesk_daemon {

void Daemon::rebuild_injection(std::int64_t now_ms) {
  auto rules = rules_within(*shared);
  if (!rules) return;
  // Lock order: ranking cache, then (inside the build) the delivery database, then the context.
  auto ranking = shared->ranking.lock();
  if (!ranking) return;
  publish_injection(steps->build_injection(*this, **rules, **ranking, now_ms));
}

void Daemon::publish_injection(std::optional<vesk_graph::inject::Injection> context) {
  if (!context) vesk_base::log::warn("injection rebuild produced nothing; sessions will inject zero bytes");
  // Raised first: from here on no scoped context built before this publication is served, and a
  // background build started before it is not installed over it.
  shared->injection_generation.fetch_add(1, std::memory_order_acq_rel);
  auto current = shared->injection.lock();
  if (!current) return;
  **current = std::move(context);
}

}  // namespace vesk_daemon
