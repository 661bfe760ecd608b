// Confirming an agent's delivery when the agent acknowledges the package.
#include <algorithm>

#include "vesk_base/try.h"
#include "vesk_daemon/delivery/reconciliation.h"
#include "vesk_types/delivery_codes.h"

namespace vesk_daemon {

vesk_store::Result<std::optional<ConfirmedDelivery>> confirm_agent_delivery(vesk_engine_store::EngineStore& engine,
                                                                           std::string_view package_id,
                                                                           std::int64_t now_ms) {
  using vesk_types::delivery::ReceiptRoute;
  auto inspected = VESK_TRY(engine.inspect_package(package_id));
  if (!inspected) return std::nullopt;
  std::optional<std::int64_t> latest;
  for (const auto& delivery : inspected->deliveries) {
    if (delivery.destination == "agent") latest = std::max(latest.value_or(delivery.delivered_at_ms), delivery.delivered_at_ms);
  }
  if (!latest) return std::nullopt;
  // Compared without overflow: a delivery time far in the past or the future is simply out of
  // the window.
  if (*latest > now_ms) return std::nullopt;
  if (static_cast<std::uint64_t>(now_ms) - static_cast<std::uint64_t>(*latest) > static_cast<std::uint64_t>(kAgentAckWindowMs)) {
    return std::nullopt;
  }
  ConfirmedDelivery confirmed{std::move(inspected->transition_ids), 0};
  for (const auto transition : confirmed.transition_ids) {
    constexpr std::int64_t kReasonDeliveredAgent = 1;
    if (VESK_TRY(engine.upgrade_receipt(transition, ReceiptRoute::offered, ReceiptRoute::delivered_agent,
                                        kReasonDeliveredAgent, now_ms))) {
      ++confirmed.upgraded;
    }
  }
  return confirmed;
}

}  // namespace vesk_daemon
