// How many relations the hosted relation passes have extracted.

#include "vesk_base/try.h"
#include "vesk_store/store.h"

namespace vesk_store::detail {

Result<std::int64_t> RelationsReads::hosted_relation_count() {
  // The hosted extractors name themselves "relations-<model>".
  const auto count = VESK_TRY(connection().one<std::int64_t>(
      "SELECT count(*) FROM edges e\n"
      "WHERE EXISTS (SELECT 1 FROM sightings s\n"
      "WHERE s.edge_id = e.id AND s.extractor LIKE 'relations-%')"));
  return count.value_or(0);
}

}  // namespace vesk_store::detail
