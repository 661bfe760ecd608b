// Rung 9: node statistics credit retired nodes' sightings to the live node they became.
#include "schema/rungs.h"

namespace vesk_store::migrate::schema {

// Redefines node_stats so that sightings count toward the live end of a merge chain. The recursive
// CTE seeds every node whose retired_into_id is NULL as its own root, then follows pointers back.
// If A retired into B and B into C, both A and B map to C, and the sightings of A, B and C group
// under C. A retired node whose pointer was cleared also seeds as its own root and keeps its own
// row. UNION drops repeated pairs, and the new partial index serves the join on retired_into_id.
constinit const std::string_view rung_09 = R"sql(
DROP VIEW node_stats;

-- Every node whose pointer is NULL is its own root; a node retired into a node with root R has
-- root R. A merge never moves sightings, yet the survivor counts its losers' evidence. Nodes
-- in a retirement cycle are reached from no root: their sightings count nowhere, and the
-- recursion still ends.
CREATE VIEW node_stats AS
WITH RECURSIVE node_root (node_id, root_id) AS (
  SELECT id, id
    FROM nodes
   WHERE retired_into_id IS NULL
  UNION
  SELECT n.id, r.root_id
    FROM nodes AS n
    JOIN node_root AS r ON n.retired_into_id = r.node_id
)
SELECT r.root_id AS node_id,
       COUNT(DISTINCT s.dedup_key) AS frequency,
       COUNT(*) AS observations,
       MIN(s.observed_at_ms) AS first_seen_ms,
       MAX(s.observed_at_ms) AS last_seen_ms
  FROM sightings AS s
  JOIN node_root AS r ON r.node_id = s.node_id
 WHERE s.node_id IS NOT NULL
 GROUP BY r.root_id;

CREATE INDEX idx_nodes_retired_into ON nodes (retired_into_id) WHERE retired_into_id IS NOT NULL;
)sql";

}  // namespace vesk_store::migrate::schema
