// Keeping the delivery database consistent with the main database it points into, and confirming
// an agent's delivery when the agent acknowledges it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "vesk_engine_store/engine_store.h"
#include "vesk_store/store.h"

namespace vesk_daemon {

// How long after its delivery an agent may acknowledge a package.
inline constexpr std::int64_t kAgentAckWindowMs = 60'000;

// What an acknowledgement confirmed: the package's transitions and how many of their receipts
// moved from offered to delivered.
struct ConfirmedDelivery {
  std::vector<std::int64_t> transition_ids;
  std::size_t upgraded = 0;
};

// Confirms the package's latest agent delivery when it was at most a minute ago; none for an
// unknown package, one never delivered to an agent, or a delivery outside that minute. The first
// failed upgrade is returned; receipts already upgraded stay so.
vesk_store::Result<std::optional<ConfirmedDelivery>> confirm_agent_delivery(vesk_engine_store::EngineStore& engine,
                                                                           std::string_view package_id,
                                                                           std::int64_t now_ms);

// Drops delivery receipts of transitions that no longer exist; how many were dropped.
vesk_store::Result<std::size_t> reconcile_receipts(vesk_store::StoreReader& store, vesk_engine_store::EngineStore& engine);

// Drops stored packages that point at anything no longer in the main database; how many.
vesk_store::Result<std::size_t> reconcile_context_packages(vesk_store::StoreReader& store,
                                                           vesk_engine_store::EngineStore& engine);

}  // namespace vesk_daemon
