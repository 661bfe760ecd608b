#include <vector>

#include "fail.h"
#include "numeric.h"
#include "vesk_engine_store/engine_store.h"

namespace vesk_engine_store {

Result<std::size_t> EngineStore::reconcile(const std::unordered_set<std::int64_t>& existing) {
  auto ids = conn_.query<std::int64_t>("SELECT DISTINCT transition_id FROM delivery_receipts");
  if (!ids) return detail::fail(std::move(ids.error()));
  // Each delete commits on its own; a failure keeps what was deleted before it.
  std::size_t deleted = 0;
  for (std::int64_t id : *ids) {
    if (existing.contains(id)) continue;
    auto n = conn_.execute("DELETE FROM delivery_receipts WHERE transition_id = ?1", id);
    if (!n) return detail::fail(std::move(n.error()));
    deleted += detail::to_size(*n);
  }
  return deleted;
}

}  // namespace vesk_engine_store
