#pragma once
// The two recursive relation reads: an entity's relations with their total, and the live ends of
// one relation.
//
// Both are shaped so that SQLite never builds a temporary index for them. Every join has the rows
// a walk produced on its outer side and probes a table through one of its own indexes; a join of
// one walk's rows to another's would have no index to probe, and SQLite would build one on every
// call (and log it). Whatever a later step needs of a walk travels along with its rows instead.

#include <string_view>

namespace vesk_store::detail {

// ?1 the entity, ?2 the most rows to return.
//
// The entity's kin are the node and everything merged into it (directly or down a chain). Each of
// their edges walks its other end up the chain of merges, carrying the edge along; the node where
// the chain stops is the end's root. An edge whose root is kin joins the entity with itself and is
// no relation; a root that is not live (resolved, or merged into a node since deleted) is not
// shown, nor is an end whose chain is a cycle, which stops nowhere. An edge between two kin nodes
// is walked from its source only, so it is counted once even when the entity was itself merged
// away. The list and the total come from the same rows, so they cannot disagree.
//
// The root's own evidence counts the sightings of the root and of everything merged into it; it
// is read only for the rows returned, by a walk down from each root.
inline constexpr std::string_view kRelationsQuery = R"sql(
WITH RECURSIVE
kin(id) AS (
  SELECT ?1
  UNION
  SELECT n.id FROM kin k JOIN nodes n ON n.retired_into_id = k.id
),
walk(edge_id, outgoing, cur) AS (
  SELECT e.id, 1, e.dst_node_id FROM kin k JOIN edges e ON e.src_node_id = k.id
  UNION
  SELECT e.id, 0, e.src_node_id FROM kin k JOIN edges e ON e.dst_node_id = k.id
  WHERE e.src_node_id NOT IN (SELECT id FROM kin)
  UNION
  SELECT w.edge_id, w.outgoing, n.retired_into_id FROM walk w JOIN nodes n ON n.id = w.cur
  WHERE n.retired_into_id IS NOT NULL
),
shown(edge_id, root_id, outgoing) AS (
  SELECT w.edge_id, w.cur, w.outgoing FROM walk w JOIN nodes n ON n.id = w.cur
  WHERE n.retired_into_id IS NULL AND n.retired_at_ms IS NULL AND w.cur NOT IN (SELECT id FROM kin)
),
ranked(edge_id, root_id, outgoing, n, last_ms, extractor, total) AS (
  SELECT sh.edge_id, sh.root_id, sh.outgoing, COUNT(s.id), COALESCE(MAX(s.observed_at_ms), 0), MIN(s.extractor),
         COUNT(*) OVER ()
  FROM shown sh LEFT JOIN sightings s ON s.edge_id = sh.edge_id
  GROUP BY sh.edge_id
  ORDER BY 4 DESC, 5 DESC, 1
  LIMIT ?2
)
SELECT r.edge_id, r.root_id, COALESCE(n.display_label, n.label), e.relation, r.outgoing,
       r.n, r.last_ms, n.node_type,
       (SELECT COUNT(*) FROM sightings s WHERE s.node_id IN (
          WITH RECURSIVE root_kin(id) AS (
            SELECT r.root_id
            UNION
            SELECT m.id FROM root_kin rk JOIN nodes m ON m.retired_into_id = rk.id
          )
          SELECT id FROM root_kin)),
       r.extractor, e.metadata, r.total
FROM ranked r
JOIN edges e ON e.id = r.edge_id
JOIN nodes n ON n.id = r.root_id
ORDER BY r.n DESC, r.last_ms DESC, r.edge_id
)sql";

// Columns of kRelationsQuery.
inline constexpr int kRelationsTotalColumn = 11;

// ?1 the edge.
//
// Each end climbs its chain of merges to the first live node, carrying which end it is; an end
// that reaches none (resolved, or merged into a node since deleted) has no root and the edge is
// not shown, nor is one whose two ends became one entity.
inline constexpr std::string_view kRelationEndsQuery = R"sql(
WITH RECURSIVE
up(side, cur) AS (
  SELECT 0, e.src_node_id FROM edges e WHERE e.id = ?1
  UNION
  SELECT 1, e.dst_node_id FROM edges e WHERE e.id = ?1
  UNION
  SELECT u.side, n.retired_into_id FROM up u JOIN nodes n ON n.id = u.cur
  WHERE n.retired_at_ms IS NOT NULL AND n.retired_into_id IS NOT NULL
),
ends(src_root, dst_root) AS (
  SELECT MAX(CASE WHEN u.side = 0 THEN u.cur END), MAX(CASE WHEN u.side = 1 THEN u.cur END)
  FROM up u JOIN nodes n ON n.id = u.cur
  WHERE n.retired_at_ms IS NULL
)
SELECT x.src_root, x.dst_root, e.relation, e.metadata
FROM ends x JOIN edges e ON e.id = ?1
WHERE x.src_root <> x.dst_root
)sql";

}  // namespace vesk_store::detail
