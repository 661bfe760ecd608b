// How many packages were handed to one destination within a span of time.
#include "numeric.h"
#include "vesk_base/try.h"
#include "vesk_engine_store/engine_store.h"

namespace vesk_engine_store {

Result<std::size_t> EngineStore::deliveries_between(bool human, std::int64_t from_ms, std::int64_t to_ms) {
  auto count = VESK_TRY(conn_.one<std::int64_t>(
      "SELECT COUNT(*) FROM context_package_deliveries "
      "WHERE destination = ?1 AND delivered_at_ms >= ?2 AND delivered_at_ms < ?3",
      std::string_view(human ? "human" : "agent"), from_ms, to_ms));
  return detail::to_size(count.value_or(0));
}

}  // namespace vesk_engine_store
