#include "fail.h"
#include "vesk_engine_store/engine_store.h"

namespace vesk_engine_store {

Result<void> EngineStore::record(const Receipt& receipt) {
  auto r = conn_.execute(
      "INSERT INTO delivery_receipts (transition_id, route, reason_code, decided_at_ms, retry_after_ms) "
      "VALUES (?1, ?2, ?3, ?4, ?5)",
      receipt.transition_id, static_cast<std::int64_t>(receipt.route), receipt.reason_code, receipt.decided_at_ms,
      receipt.retry_after_ms);
  if (!r) return detail::fail(std::move(r.error()));
  return {};
}

}  // namespace vesk_engine_store
