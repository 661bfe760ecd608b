// Whether a transition may be delivered again, and how many went one way since a time.
#include "numeric.h"
#include "receipts/latest.h"
#include "receipts/stored_route.h"
#include "vesk_base/try.h"
#include "vesk_engine_store/engine_store.h"

namespace vesk_engine_store {

using vesk_types::delivery::ReceiptRoute;

Result<bool> EngineStore::suppressed(std::int64_t transition_id, std::int64_t now_ms) {
  const auto latest = VESK_TRY(detail::latest_receipt(conn_, transition_id));
  if (!latest) return false;
  if (latest->route == detail::stored(ReceiptRoute::held)) {
    return latest->retry_after_ms && *latest->retry_after_ms > now_ms;
  }
  // An offer is not a delivery until it is confirmed.
  return latest->route != detail::stored(ReceiptRoute::offered);
}

Result<std::size_t> EngineStore::delivered_since(ReceiptRoute route, std::int64_t since_ms) {
  const auto n = VESK_TRY(conn_.one<std::int64_t>(
      "SELECT COUNT(DISTINCT transition_id) FROM delivery_receipts WHERE route = ?1 AND decided_at_ms >= ?2",
      detail::stored(route), since_ms));
  return detail::to_size(n.value_or(0));
}

}  // namespace vesk_engine_store
