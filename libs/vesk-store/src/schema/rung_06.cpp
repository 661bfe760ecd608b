// Rung 6: relations the user rejected.
#include "schema/rungs.h"

namespace vesk_store::migrate::schema {

// Records relations the user rejected as directed triples of source node, destination node and
// relation. Rejecting A to B therefore does not cover B to A. These rows outlive the edge but are
// deleted when either node is deleted.
constinit const std::string_view rung_06 = R"sql(
-- Keyed on the node pair and relation, not on the edge: the correction deletes the edge and
-- the rejection must outlive it, so that extraction never writes it again.
CREATE TABLE edge_rejections (
  src_node_id    INTEGER NOT NULL REFERENCES nodes (id) ON DELETE CASCADE,
  dst_node_id    INTEGER NOT NULL REFERENCES nodes (id) ON DELETE CASCADE,
  relation       TEXT NOT NULL,
  rejected_at_ms INTEGER NOT NULL,
  PRIMARY KEY (src_node_id, dst_node_id, relation)
) STRICT;

CREATE INDEX idx_edge_rejections_src ON edge_rejections (src_node_id);
)sql";

}  // namespace vesk_store::migrate::schema
