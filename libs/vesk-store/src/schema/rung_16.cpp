// Rung 16: resolutions and reopenings of open items.
#include "schema/rungs.h"

namespace vesk_store::migrate::schema {

// Keeps an append-only log of resolved and reopened events for each node. The index orders a
// node's events by changed_at_ms and then by id, both descending. Two events in the same
// millisecond therefore resolve to the one inserted later. Deleting the source frame clears the
// link but keeps the event.
constinit const std::string_view rung_16 = R"sql(
CREATE TABLE node_lifecycle_events (
  id              INTEGER PRIMARY KEY AUTOINCREMENT,
  node_id         INTEGER NOT NULL REFERENCES nodes (id) ON DELETE CASCADE,
  state           TEXT NOT NULL CHECK (state IN ('resolved', 'reopened')),
  changed_at_ms   INTEGER NOT NULL,
  source_frame_id INTEGER REFERENCES frames (id) ON DELETE SET NULL
) STRICT;

-- The latest event of a node first.
CREATE INDEX idx_node_lifecycle_latest ON node_lifecycle_events (node_id, changed_at_ms DESC, id DESC);
)sql";

}  // namespace vesk_store::migrate::schema
