// The state the main loop shares with the request handler and the threads they start.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "vesk_base/guarded.h"
#include "vesk_daemon/context/scoped_injections.h"
#include "vesk_engine_store/engine_store.h"
#include "vesk_graph/inject/injection.h"
#include "vesk_graph/ranking_cache.h"
#include "vesk_server/answerer.h"
#include "vesk_proto/work_scope_hint.h"
#include "vesk_store/blocklist/blocklist.h"

namespace vesk_daemon {

// The current privacy rules: a compiled value that is swapped whole, never changed in place, so a
// holder of the pointer may keep deciding with it after the lock is released.
using BlocklistSnapshot = std::shared_ptr<const vesk_store::blocklist::Blocklist>;

// Whether each hosted tier has its client (false until start-up or the tier's pass says so).
struct TierReady {
  std::atomic<bool> answers{false};
  std::atomic<bool> embeddings{false};
  std::atomic<bool> relations{false};
  std::atomic<bool> profile{false};
};

// What capture is doing, mirrored by the main loop for the status report.
struct CaptureFlags {
  std::atomic<bool> capturing{false};
  std::atomic<std::uint32_t> live_displays{0};
  std::atomic<std::uint8_t> inhibitor_bits{0};  // bit k: lifecycle inhibitor k holds capture down
  // Accessibility could not say at the last frame whether a password field has focus, so frames
  // are taken without that protection.
  std::atomic<bool> password_field_unprotected{false};
};

// Agent-context request accounting.
struct InjectionCounters {
  std::atomic<std::uint64_t> served{0};
  std::atomic<std::uint64_t> over_budget{0};
  std::atomic<std::uint64_t> worst_ms{0};
};

// Made once at start-up and held by reference count. Every item has a mutex of its own (a
// Guarded) or is atomic; a thread takes one of these locks at a time, except in the orders the
// agent-context builders and the request handler keep (ranking, then serving store or delivery
// database, then current agent context).
struct SharedState {
  SharedState(vesk_engine_store::EngineStore engine_store, BlocklistSnapshot rules)
      : engine(std::move(engine_store)), blocklist(std::move(rules)) {}

  // The delivery database (engine.db); one connection, used by one thread at a time.
  vesk_base::Guarded<vesk_engine_store::EngineStore> engine;
  // The current privacy rules, replaced whole when they change.
  vesk_base::Guarded<BlocklistSnapshot> blocklist;
  // What matters now; replaced whole by a re-warm.
  vesk_base::Guarded<vesk_graph::RankingCache> ranking;
  // The current agent context, none until the first build.
  vesk_base::Guarded<std::optional<vesk_graph::inject::Injection>> injection;
  // The contexts built for particular work scopes.
  vesk_base::Guarded<ScopedInjections> scoped_injections;
  // Raised by every publication of the current agent context.
  std::atomic<std::uint64_t> injection_generation{1};
  // Work scopes that agent-context requests left for the main loop to resolve (at most 64).
  vesk_base::Guarded<std::vector<std::pair<std::string, vesk_server::proto::WorkScopeHint>>> pending_scopes;
  // The watch subscribers.
  vesk_base::Guarded<std::vector<vesk_server::ReplySender>> watchers;

  TierReady tier_ready;
  CaptureFlags capture;
  InjectionCounters injections;

  // ---- agent-context freshness (context/rules_generation.h) ----
  // Raised under the blocklist lock with every swap of the privacy rules (install_rules), so a
  // context build can tell whether the rules it was started with are still the current ones.
  std::atomic<std::uint64_t> rules_generation{1};
  // Writes that agent-context requests have waiting in the write queue (context/context_writes.h):
  // requests any peer may send are kept from growing the queue without bound.
  std::atomic<std::uint32_t> context_writes_queued{0};
  // Set by an agent-context request that served transitions; the main loop rebuilds the current
  // context once for any number of such requests (context/context_writes.h).
  std::atomic<bool> context_rebuild_wanted{false};
};

// A snapshot of the current privacy rules, or none when their lock is poisoned.
std::optional<BlocklistSnapshot> rules_within(SharedState& shared);

}  // namespace vesk_daemon
