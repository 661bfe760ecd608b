#include <algorithm>

#include "fail.h"
#include "receipts/latest.h"
#include "vesk_engine_store/engine_store.h"

namespace vesk_engine_store {

Result<bool> EngineStore::upgrade_receipt(std::int64_t transition_id, std::uint8_t from_route, std::uint8_t to_route,
                                          std::int64_t reason_code, std::int64_t at_ms) {
  // The comparison and the append see the same state of the file.
  auto tx = conn_.transaction();
  if (!tx) return detail::fail(std::move(tx.error()));
  auto latest = detail::latest_receipt(conn_, transition_id);
  if (!latest) return detail::fail(std::move(latest.error()));
  if (!*latest || (*latest)->route != from_route) return false;  // the guard rolls back

  // Never dated before the receipt it confirms, so that it becomes the latest.
  Receipt upgraded{transition_id, to_route, reason_code, std::max(at_ms, (*latest)->decided_at_ms), std::nullopt};
  if (auto r = record(upgraded); !r) return std::unexpected(std::move(r.error()));
  if (auto r = tx->commit(); !r) return detail::fail(std::move(r.error()));
  return true;
}

}  // namespace vesk_engine_store
