// Appending one receipt.
#include "receipts/stored_route.h"
#include "vesk_base/try.h"
#include "vesk_engine_store/engine_store.h"

namespace vesk_engine_store {

// The plain insert has no conflict clause, so every call appends a row and a transition builds a
// history of receipts. The route is stored as its underlying integer.
Result<void> EngineStore::record(const Receipt& receipt) {
  VESK_TRY(conn_.execute(
      "INSERT INTO delivery_receipts (transition_id, route, reason_code, decided_at_ms, retry_after_ms) "
      "VALUES (?1, ?2, ?3, ?4, ?5)",
      receipt.transition_id, detail::stored(receipt.route), receipt.reason_code, receipt.decided_at_ms,
      receipt.retry_after_ms));
  return {};
}

}  // namespace vesk_engine_store
