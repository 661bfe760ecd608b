// What follows a forget in memory: the ranking cache and the agent context brought in line with
// the smaller database, and the delivery database reconciled with it.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "vesk_types/ids.h"

namespace vesk_daemon {
class Daemon;
}

namespace vesk_daemon::writes::forget {

// The warning texts of one operation's reconciliation: receipts first, then packages.
struct ReconcileTexts {
  std::string_view receipts;
  std::string_view packages;
};

// A new ranking cache from the store in place of the current one (a failed warm keeps the old
// one), then the agent context rebuilt.
void rewarm_and_rebuild(Daemon& daemon, std::int64_t now_ms);

// The entries of these nodes reloaded in the current cache (a failure is ignored), then the agent
// context rebuilt.
void refresh_and_rebuild(Daemon& daemon, std::span<const vesk_types::NodeId> nodes, std::int64_t now_ms);

// Receipts and stored packages that point at what is gone are dropped; failures are warnings.
void reconcile(Daemon& daemon, const ReconcileTexts& texts);

}  // namespace vesk_daemon::writes::forget
