// Rung 3: agent sessions as a second provenance anchor beside frames.
#include "schema/rungs.h"

namespace vesk_store::migrate::schema {

// Adds agent transcripts as a second source of evidence and rebuilds sightings so that each
// sighting names either a frame or a session message. The rebuild copies and renames: create
// sightings_new with the wider CHECKs, copy every row with session_message_id set to NULL, drop
// the old table, rename, and then recreate its indexes and the two views. The views have to be
// dropped before the table and recreated after the rename, because they read sightings by name.
// node_stats counts distinct dedup_key values as frequency and all rows as observations: sightings
// with keys a, a and b give frequency 2 and observations 3.
constinit const std::string_view rung_03 = R"sql(
CREATE TABLE agent_sessions (
  id             INTEGER PRIMARY KEY AUTOINCREMENT,
  agent          TEXT NOT NULL,           -- 'claude-code', 'codex', ...
  external_id    TEXT NOT NULL,           -- the agent's own session id
  source_path    TEXT NOT NULL,           -- the transcript file
  cwd            TEXT,
  started_at_ms  INTEGER NOT NULL,
  ingested_at_ms INTEGER NOT NULL,
  -- Re-reading a grown transcript never makes a second row for one conversation.
  UNIQUE (agent, external_id)
) STRICT;

CREATE INDEX idx_agent_sessions_started ON agent_sessions (started_at_ms);

CREATE TABLE session_messages (
  id             INTEGER PRIMARY KEY AUTOINCREMENT,
  session_id     INTEGER NOT NULL REFERENCES agent_sessions (id) ON DELETE CASCADE,
  seq            INTEGER NOT NULL,        -- position in the transcript
  role           TEXT NOT NULL,
  text           TEXT NOT NULL,
  observed_at_ms INTEGER NOT NULL,
  UNIQUE (session_id, seq),
  CHECK (seq >= 0),
  CHECK (role IN ('user', 'assistant', 'system', 'tool'))
) STRICT;

CREATE INDEX idx_session_messages_session ON session_messages (session_id, seq);

-- Sightings get a second anchor: exactly one of a frame or a session message.
-- A view blocks dropping a table it names, so the statistics views go first.
DROP VIEW node_stats;
DROP VIEW edge_stats;

CREATE TABLE sightings_new (
  id                 INTEGER PRIMARY KEY,
  node_id            INTEGER REFERENCES nodes (id) ON DELETE CASCADE,
  edge_id            INTEGER REFERENCES edges (id) ON DELETE CASCADE,
  frame_id           INTEGER REFERENCES frames (id) ON DELETE CASCADE,
  session_message_id INTEGER REFERENCES session_messages (id) ON DELETE CASCADE,
  observed_at_ms     INTEGER NOT NULL,
  source_kind        TEXT NOT NULL,
  extractor          TEXT NOT NULL,       -- extractor name and version
  confidence         REAL NOT NULL DEFAULT 1.0,
  dedup_key          TEXT NOT NULL,
  CHECK ((node_id IS NULL) <> (edge_id IS NULL)),
  CHECK ((frame_id IS NULL) <> (session_message_id IS NULL)),
  CHECK (source_kind IN ('ax', 'ocr', 'url', 'user', 'agent_session')),
  CHECK (confidence >= 0.0 AND confidence <= 1.0)
) STRICT;

INSERT INTO sightings_new (id, node_id, edge_id, frame_id, session_message_id,
                          observed_at_ms, source_kind, extractor, confidence, dedup_key)
SELECT id, node_id, edge_id, frame_id, NULL,
       observed_at_ms, source_kind, extractor, confidence, dedup_key
  FROM sightings;

DROP TABLE sightings;
ALTER TABLE sightings_new RENAME TO sightings;

CREATE INDEX idx_sightings_node_time ON sightings (node_id, observed_at_ms);
CREATE INDEX idx_sightings_edge_time ON sightings (edge_id, observed_at_ms);
CREATE INDEX idx_sightings_frame ON sightings (frame_id);
CREATE INDEX idx_sightings_node_dedup ON sightings (node_id, dedup_key, observed_at_ms);
CREATE INDEX idx_sightings_edge_dedup ON sightings (edge_id, dedup_key, observed_at_ms);
CREATE INDEX idx_sightings_session_msg ON sightings (session_message_id);

CREATE VIEW node_stats AS
SELECT node_id,
       COUNT(DISTINCT dedup_key) AS frequency,
       COUNT(*) AS observations,
       MIN(observed_at_ms) AS first_seen_ms,
       MAX(observed_at_ms) AS last_seen_ms
  FROM sightings
 WHERE node_id IS NOT NULL
 GROUP BY node_id;

CREATE VIEW edge_stats AS
SELECT edge_id,
       COUNT(DISTINCT dedup_key) AS frequency,
       COUNT(*) AS observations,
       MIN(observed_at_ms) AS first_seen_ms,
       MAX(observed_at_ms) AS last_seen_ms
  FROM sightings
 WHERE edge_id IS NOT NULL
 GROUP BY edge_id;
)sql";

}  // namespace vesk_store::migrate::schema
