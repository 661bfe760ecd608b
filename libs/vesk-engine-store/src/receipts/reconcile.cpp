// Dropping the receipts of transitions that no longer exist.
#include "numeric.h"
#include "vesk_base/try.h"
#include "vesk_engine_store/engine_store.h"

namespace vesk_engine_store {

Result<std::size_t> EngineStore::reconcile(const std::unordered_set<std::int64_t>& existing) {
  const auto ids = VESK_TRY(conn_.query<std::int64_t>("SELECT DISTINCT transition_id FROM delivery_receipts"));
  // Each delete commits on its own; a failure keeps what was deleted before it.
  std::size_t deleted = 0;
  for (std::int64_t id : ids) {
    if (existing.contains(id)) continue;
    deleted += detail::to_size(VESK_TRY(conn_.execute("DELETE FROM delivery_receipts WHERE transition_id = ?1", id)));
  }
  return deleted;
}

}  // namespace vesk_engine_store
