// Rung 8: retirement becomes a fact of its own, separate from the merge pointer.
#include "schema/rungs.h"

namespace vesk_store::migrate::schema {

constinit const std::string_view rung_08 = R"sql(
-- A node is live exactly when retired_at_ms IS NULL. retired_into_id only says which node it
-- became, and is cleared when that node is deleted; the node stays retired.
ALTER TABLE nodes ADD COLUMN retired_at_ms INTEGER;

-- Nodes retired before this rung have no recorded time.
UPDATE nodes SET retired_at_ms = 0 WHERE retired_into_id IS NOT NULL;

DROP INDEX idx_nodes_type;
DROP INDEX idx_nodes_retired;
CREATE INDEX idx_nodes_type ON nodes (node_type) WHERE retired_at_ms IS NULL;
CREATE INDEX idx_nodes_retired ON nodes (retired_at_ms) WHERE retired_at_ms IS NOT NULL;
)sql";

}  // namespace vesk_store::migrate::schema
