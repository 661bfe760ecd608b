// The most recent deliveries with the size of their packages.
#include <algorithm>
#include <string>
#include <tuple>

#include "numeric.h"
#include "vesk_base/try.h"
#include "vesk_engine_store/engine_store.h"

namespace vesk_engine_store {

// Each row joins a delivery to its package and adds per-row subqueries for the item count and the
// summed omission counts.
Result<std::vector<DeliverySummary>> EngineStore::recent_deliveries(std::size_t limit) {
  // The limit is forced into 1..200: a request for 0 yields at most one row, and a request for 500
  // yields at most 200.
  const std::size_t clamped = std::clamp<std::size_t>(limit, 1, 200);
  using Row = std::tuple<std::string, std::string, std::int64_t, std::int64_t, std::int64_t, std::int64_t,
                         std::int64_t, std::int64_t>;
  // d.id DESC orders deliveries in the same millisecond. COALESCE turns a package with no omission
  // rows into 0 instead of NULL.
  auto rows = VESK_TRY(conn_.query<Row>(
      "SELECT d.package_id, d.destination, d.delivered_at_ms, d.route_reason, p.token_cost, p.created_at_ms, "
      "(SELECT COUNT(*) FROM context_package_items i WHERE i.package_id = d.package_id), "
      "COALESCE((SELECT SUM(o.count) FROM context_package_omissions o WHERE o.package_id = d.package_id), 0) "
      "FROM context_package_deliveries d JOIN context_packages p ON p.package_id = d.package_id "
      "ORDER BY d.delivered_at_ms DESC, d.id DESC LIMIT ?1",
      static_cast<std::int64_t>(clamped)));
  std::vector<DeliverySummary> out;
  out.reserve(rows.size());
  for (auto& [package_id, destination, delivered_at, reason, cost, created_at, items, omitted] : rows) {
    out.push_back(DeliverySummary{std::move(package_id), std::move(destination), delivered_at, reason,
                                  detail::to_size(cost), created_at, detail::to_size(items), detail::to_size(omitted)});
  }
  return out;
}

}  // namespace vesk_engine_store
