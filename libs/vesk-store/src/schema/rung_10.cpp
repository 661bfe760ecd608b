// Rung 10: repairs stores that applied rung 9 before it carried idx_nodes_retired_into.
#include "schema/rungs.h"

namespace vesk_store::migrate::schema {

constinit const std::string_view rung_10 = R"sql(
DROP INDEX IF EXISTS idx_nodes_retired_into;
CREATE INDEX idx_nodes_retired_into ON nodes (retired_into_id) WHERE retired_into_id IS NOT NULL;
)sql";

}  // namespace vesk_store::migrate::schema
