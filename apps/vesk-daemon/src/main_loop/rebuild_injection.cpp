// Rebuilding and publishing the current agent context.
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
  auto current = shared->injection.lock();
  if (!current) return;
  **current = std::move(context);
  shared->injection_generation.fetch_add(1);
}

}  // namespace vesk_daemon
