// Confirming an offer: a receipt of the new route when the latest one has the old.
#include <algorithm>

#include "receipts/latest.h"
#include "receipts/stored_route.h"
#include "vesk_base/try.h"
#include "vesk_engine_store/engine_store.h"

namespace vesk_engine_store {

Result<bool> EngineStore::upgrade_receipt(std::int64_t transition_id, vesk_types::delivery::ReceiptRoute from_route,
                                          vesk_types::delivery::ReceiptRoute to_route, std::int64_t reason_code,
                                          std::int64_t at_ms) {
  // The comparison and the append see the same state of the file.
  auto tx = VESK_TRY(conn_.transaction());
  const auto latest = VESK_TRY(detail::latest_receipt(conn_, transition_id));
  if (!latest || latest->route != detail::stored(from_route)) return false;  // the guard rolls back

  // Never dated before the receipt it confirms, so that it becomes the latest.
  VESK_TRY(record({transition_id, to_route, reason_code, std::max(at_ms, latest->decided_at_ms), std::nullopt}));
  VESK_TRY(tx.commit());
  return true;
}

}  // namespace vesk_engine_store
