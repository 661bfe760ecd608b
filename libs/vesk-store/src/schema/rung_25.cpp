// Rung 25: what happened to interjections, and the user's standing instruction per kind.
#include "schema/rungs.h"

namespace vesk_store::migrate::schema {

constinit const std::string_view rung_25 = R"sql(
CREATE TABLE interjection_outcomes (
  id         INTEGER PRIMARY KEY AUTOINCREMENT,
  node_id    INTEGER REFERENCES nodes (id) ON DELETE CASCADE,
  item_kind  TEXT NOT NULL,               -- 'decision', 'task', 'open_question', ...
  outcome    TEXT NOT NULL CHECK (outcome IN ('shown', 'opened', 'dismissed', 'held_back')),
  confidence REAL CHECK (confidence IS NULL OR (confidence >= 0.0 AND confidence <= 1.0)),
  sources    INTEGER CHECK (sources IS NULL OR sources >= 0),
  at_ms      INTEGER NOT NULL
) STRICT;

CREATE INDEX idx_interjection_outcomes_at ON interjection_outcomes (at_ms);
CREATE INDEX idx_interjection_outcomes_node ON interjection_outcomes (node_id, at_ms);

-- One row per kind, so a kind cannot be both muted and encouraged.
CREATE TABLE interjection_kind_policy (
  item_kind TEXT PRIMARY KEY,
  stance    TEXT NOT NULL CHECK (stance IN ('muted', 'encouraged')),
  at_ms     INTEGER NOT NULL
) STRICT;
)sql";

}  // namespace vesk_store::migrate::schema
