// Rung 17: every lifecycle claim read from the screen and what was done with it.
#include "schema/rungs.h"

namespace vesk_store::migrate::schema {

// Logs every lifecycle claim read from a frame together with what happened to it, whether or not a
// node changed. The UNIQUE tuple stops one frame from logging the same claim twice. Rows whose
// source_frame_id is NULL never compare equal under UNIQUE, so those rows can repeat. Deleting a
// frame deletes its observations, while deleting the matched node only clears matched_node_id.
constinit const std::string_view rung_17 = R"sql(
CREATE TABLE lifecycle_observations (
  id              INTEGER PRIMARY KEY AUTOINCREMENT,
  label           TEXT NOT NULL,
  node_type       TEXT NOT NULL,
  requested_state TEXT NOT NULL CHECK (requested_state IN ('resolved', 'reopened')),
  outcome         TEXT NOT NULL
                  CHECK (outcome IN ('exact_changed', 'exact_unchanged', 'refused_unknown', 'refused_kind')),
  matched_node_id INTEGER REFERENCES nodes (id) ON DELETE SET NULL,
  confidence      REAL NOT NULL CHECK (confidence >= 0.0 AND confidence <= 1.0),
  source_frame_id INTEGER REFERENCES frames (id) ON DELETE CASCADE,
  observed_at_ms  INTEGER NOT NULL,
  UNIQUE (source_frame_id, label, node_type, requested_state)
) STRICT;

CREATE INDEX idx_lifecycle_observations_recent ON lifecycle_observations (observed_at_ms DESC, id DESC);
)sql";

}  // namespace vesk_store::migrate::schema
