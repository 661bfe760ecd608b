// The follow-ups of a forget. None of them changes the forget's answer.
#include "writes/forget/after_forget.h"

#include <utility>

#include "vesk_daemon/daemon.h"
#include "vesk_daemon/delivery/reconciliation.h"
#include "writes/failed_reply.h"

namespace vesk_daemon::writes::forget {
namespace {

// No context built before a forget may be served after it: when a poisoned lock stands in the
// way of the rebuild, the current context is dropped instead.
void rebuild_or_drop(Daemon& daemon, std::int64_t now_ms) {
  const bool buildable = rules_within(*daemon.shared).has_value() && !daemon.shared->ranking.is_poisoned();
  if (buildable) {
    daemon.rebuild_injection(now_ms);
  } else {
    daemon.publish_injection(std::nullopt);
  }
}

}  // namespace

void rewarm_and_rebuild(Daemon& daemon, std::int64_t now_ms) {
  // A failed warm keeps the cache there is; the rebuild still reads the store, which no longer
  // holds what was forgotten.
  if (auto fresh = vesk_graph::RankingCache::warm(daemon.store)) {
    if (auto ranking = daemon.shared->ranking.lock()) **ranking = std::move(*fresh);
  }
  rebuild_or_drop(daemon, now_ms);
}

void refresh_and_rebuild(Daemon& daemon, std::span<const vesk_types::NodeId> nodes, std::int64_t now_ms) {
  if (auto ranking = daemon.shared->ranking.lock()) (void)(*ranking)->refresh_after_forget(daemon.store, nodes);
  rebuild_or_drop(daemon, now_ms);
}

void reconcile(Daemon& daemon, const ReconcileTexts& texts) {
  auto engine = daemon.shared->engine.lock();
  if (!engine) return;
  if (auto dropped = daemon.steps->reconcile_receipts(daemon, **engine); !dropped) {
    warn_failed(texts.receipts, std::string(dropped.error().text()));
  }
  if (auto dropped = reconcile_context_packages(daemon.store, **engine); !dropped) {
    warn_failed(texts.packages, dropped.error().message());
  }
}

}  // namespace vesk_daemon::writes::forget
