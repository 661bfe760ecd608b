#include "fail.h"
#include "numeric.h"
#include "receipts/latest.h"
#include "vesk_engine_store/engine_store.h"

namespace vesk_engine_store {

Result<bool> EngineStore::suppressed(std::int64_t transition_id, std::int64_t now_ms) {
  auto latest = detail::latest_receipt(conn_, transition_id);
  if (!latest) return detail::fail(std::move(latest.error()));
  if (!*latest) return false;
  const detail::LatestReceipt& r = **latest;
  switch (r.route) {
    case ROUTE_HELD:
      return r.retry_after_ms && *r.retry_after_ms > now_ms;
    case ROUTE_OFFERED:
      return false;  // an offer is not a delivery until it is confirmed
    default:
      return true;
  }
}

Result<std::size_t> EngineStore::delivered_since(std::uint8_t route, std::int64_t since_ms) {
  auto n = conn_.one<std::int64_t>(
      "SELECT COUNT(DISTINCT transition_id) FROM delivery_receipts WHERE route = ?1 AND decided_at_ms >= ?2",
      static_cast<std::int64_t>(route), since_ms);
  if (!n) return detail::fail(std::move(n.error()));
  return detail::to_size(n->value_or(0));
}

}  // namespace vesk_engine_store
