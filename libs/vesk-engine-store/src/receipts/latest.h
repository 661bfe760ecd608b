/*
 * Reads the one newest receipt of a transition, or an empty optional when it has none. Rows are
 * ordered by decision time, then by id, so on equal times the row inserted last wins. The
 * suppression check and the offer upgrade both decide from this row alone.
 */
#pragma once
// The latest receipt of a transition: greatest decided_at_ms, then greatest id (the index's order).

#include <cstdint>
#include <optional>
#include <tuple>

#include "vesk_sqlite/connection.h"
#include "vesk_base/try.h"

namespace vesk_engine_store::detail {

struct LatestReceipt {
  std::int64_t route = 0;  // as stored (receipts/stored_route.h)
  std::int64_t decided_at_ms = 0;
  // Null when the receipt was written without a retry time.
  std::optional<std::int64_t> retry_after_ms;
};

inline vesk_sqlite::Result<std::optional<LatestReceipt>> latest_receipt(vesk_sqlite::Connection& conn,
                                                                              std::int64_t transition_id) {
  using Row = std::tuple<std::int64_t, std::int64_t, std::optional<std::int64_t>>;
  auto row = VESK_TRY(conn.one<Row>(
      "SELECT route, decided_at_ms, retry_after_ms FROM delivery_receipts WHERE transition_id = ?1 "
      "ORDER BY decided_at_ms DESC, id DESC LIMIT 1",
      transition_id));
  if (!row) return std::optional<LatestReceipt>{};
  auto& [route, decided, retry] = *row;
  return std::optional<LatestReceipt>(LatestReceipt{route, decided, retry});
}

}  // namespace vesk_engine_store::detail
