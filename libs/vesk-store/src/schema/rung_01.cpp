// Rung 1: format v1. Bookkeeping, the capture archive, the capture policy and the knowledge graph.
#include "schema/rungs.h"

namespace vesk_store::migrate::schema {

constinit const std::string_view rung_01 = R"sql(
-- Bookkeeping ---------------------------------------------------------------

CREATE TABLE schema_meta (
  key   TEXT PRIMARY KEY,
  value TEXT NOT NULL
) STRICT;

CREATE TABLE config (
  key           TEXT PRIMARY KEY,
  value         TEXT NOT NULL,            -- a JSON document
  updated_at_ms INTEGER NOT NULL
) STRICT;

-- Maintained incrementally, reconciled against the disk at start-up.
CREATE TABLE store_counters (
  key   TEXT PRIMARY KEY,
  value INTEGER NOT NULL
) STRICT;

-- Capture archive -----------------------------------------------------------

CREATE TABLE displays (
  id            INTEGER PRIMARY KEY,
  display_uuid  TEXT NOT NULL UNIQUE,     -- the identity of a display
  cg_display_id INTEGER,                  -- advisory, not stable
  label         TEXT,
  width_px      INTEGER NOT NULL,
  height_px     INTEGER NOT NULL,
  scale_factor  REAL NOT NULL DEFAULT 1.0,
  is_builtin    INTEGER NOT NULL DEFAULT 0,
  first_seen_ms INTEGER NOT NULL,
  last_seen_ms  INTEGER NOT NULL,
  CHECK (is_builtin IN (0, 1)),
  CHECK (width_px > 0 AND height_px > 0),
  CHECK (scale_factor > 0.0)
) STRICT;

CREATE TABLE segments (
  id             INTEGER PRIMARY KEY,
  display_id     INTEGER NOT NULL REFERENCES displays (id) ON DELETE RESTRICT,
  started_at_ms  INTEGER NOT NULL,
  ended_at_ms    INTEGER,                 -- NULL while the segment is open
  container_kind TEXT NOT NULL DEFAULT 'files',
  rel_path       TEXT NOT NULL,           -- relative to the frames directory
  frame_count    INTEGER NOT NULL DEFAULT 0,
  bytes_on_disk  INTEGER NOT NULL DEFAULT 0,
  closed_reason  TEXT,
  CHECK (container_kind IN ('files', 'mp4')),
  CHECK (ended_at_ms IS NULL OR ended_at_ms >= started_at_ms),
  CHECK (frame_count >= 0 AND bytes_on_disk >= 0),
  CHECK (closed_reason IS NULL
         OR closed_reason IN ('rotate', 'display_lost', 'idle_stop', 'lock', 'sleep', 'shutdown'))
) STRICT;

CREATE INDEX idx_segments_display_time ON segments (display_id, started_at_ms);
CREATE INDEX idx_segments_open ON segments (display_id) WHERE ended_at_ms IS NULL;

-- The provenance anchor of the whole store. Rows are permanent: retention and the budget
-- only clear the payload; a row goes only by an explicit Forget.
CREATE TABLE frames (
  id               INTEGER PRIMARY KEY AUTOINCREMENT,
  segment_id       INTEGER NOT NULL REFERENCES segments (id) ON DELETE CASCADE,
  offset_index     INTEGER NOT NULL,
  captured_at_ms   INTEGER NOT NULL,
  display_id       INTEGER NOT NULL REFERENCES displays (id) ON DELETE RESTRICT,
  app_bundle_id    TEXT,
  app_name         TEXT,
  window_title     TEXT,
  document_url     TEXT,                  -- scheme, host and path only
  trigger_kind     TEXT NOT NULL,
  rel_path         TEXT,                  -- NULL: no pixels on disk
  image_format     TEXT,
  bytes            INTEGER,
  width_px         INTEGER NOT NULL,
  height_px        INTEGER NOT NULL,
  src_width_px     INTEGER NOT NULL,
  src_height_px    INTEGER NOT NULL,
  phash            INTEGER,
  ocr_state        TEXT NOT NULL DEFAULT 'pending',
  redacted_at_ms   INTEGER,
  redaction_reason TEXT,
  UNIQUE (segment_id, offset_index),
  CHECK (offset_index >= 0),
  CHECK (width_px > 0 AND height_px > 0 AND src_width_px > 0 AND src_height_px > 0),
  CHECK (bytes IS NULL OR bytes >= 0),
  CHECK (trigger_kind IN ('app_switch', 'ax_change', 'input_pause', 'periodic_floor', 'stream_resume', 'manual')),
  CHECK (ocr_state IN ('pending', 'done', 'skipped_unchanged', 'failed', 'purged')),
  CHECK (image_format IS NULL OR image_format IN ('heic', 'jpeg')),
  CHECK (redaction_reason IS NULL
         OR redaction_reason IN ('retention', 'budget', 'blocklist_retro', 'user', 'policy_unavailable')),
  -- Neither half of the redaction record exists alone.
  CHECK ((redacted_at_ms IS NULL) = (redaction_reason IS NULL)),
  -- A redacted frame never has pixels on disk, at every intermediate state: that is what makes
  -- committing the row first and deleting the file afterwards safe.
  CHECK (redacted_at_ms IS NULL OR rel_path IS NULL)
) STRICT;

CREATE INDEX idx_frames_time ON frames (captured_at_ms);
CREATE INDEX idx_frames_app_time ON frames (app_bundle_id, captured_at_ms);
CREATE INDEX idx_frames_display_time ON frames (display_id, captured_at_ms);
CREATE INDEX idx_frames_segment ON frames (segment_id);
CREATE INDEX idx_frames_ocr_pending ON frames (captured_at_ms) WHERE ocr_state = 'pending';
CREATE INDEX idx_frames_live_pixels ON frames (captured_at_ms) WHERE rel_path IS NOT NULL;

-- Each distinct recognised line, stored once and shared by every frame that showed it.
CREATE TABLE text_blob (
  id   INTEGER PRIMARY KEY AUTOINCREMENT,
  hash BLOB NOT NULL UNIQUE,              -- first 16 bytes of the BLAKE3 hash of the text
  text TEXT NOT NULL
) STRICT;

CREATE TRIGGER text_blob_is_immutable
BEFORE UPDATE OF text ON text_blob
BEGIN
  SELECT RAISE(ABORT, 'text_blob.text is shared by every frame that saw this line');
END;

-- Trigram index over the blobs. Secure delete goes on before any row exists, so a forgotten
-- line leaves no tokens behind in the index pages.
CREATE VIRTUAL TABLE text_blob_fts USING fts5 (
  text,
  content = 'text_blob',
  content_rowid = 'id',
  tokenize = 'trigram',
  columnsize = 0
);
INSERT INTO text_blob_fts (text_blob_fts, rank) VALUES ('secure-delete', 1);

CREATE TRIGGER text_blob_ai
AFTER INSERT ON text_blob
BEGIN
  INSERT INTO text_blob_fts (rowid, text) VALUES (new.id, new.text);
END;

CREATE TRIGGER text_blob_ad
AFTER DELETE ON text_blob
BEGIN
  INSERT INTO text_blob_fts (text_blob_fts, rowid, text) VALUES ('delete', old.id, old.text);
END;

CREATE TABLE frame_text (
  id            INTEGER PRIMARY KEY AUTOINCREMENT,
  frame_id      INTEGER NOT NULL REFERENCES frames (id) ON DELETE CASCADE,
  line_index    INTEGER NOT NULL,
  -- RESTRICT: an over-eager orphan collection fails loudly instead of emptying live frames.
  text_id       INTEGER NOT NULL REFERENCES text_blob (id) ON DELETE RESTRICT,
  x             REAL NOT NULL,            -- region normalized to 0..1, top-left origin
  y             REAL NOT NULL,
  w             REAL NOT NULL,
  h             REAL NOT NULL,
  confidence    REAL,
  engine        TEXT NOT NULL,
  created_at_ms INTEGER NOT NULL,
  UNIQUE (frame_id, line_index),
  CHECK (line_index >= 0),
  CHECK (confidence IS NULL OR (confidence >= 0.0 AND confidence <= 1.0))
) STRICT;

CREATE INDEX idx_frame_text_frame ON frame_text (frame_id);
CREATE INDEX idx_frame_text_blob ON frame_text (text_id);

-- Capture policy ------------------------------------------------------------

CREATE TABLE blocklist_rules (
  id            INTEGER PRIMARY KEY,
  rule_kind     TEXT NOT NULL,
  pattern       TEXT NOT NULL,
  action        TEXT NOT NULL DEFAULT 'block',
  origin        TEXT NOT NULL,
  enabled       INTEGER NOT NULL DEFAULT 1,
  created_at_ms INTEGER NOT NULL,
  UNIQUE (rule_kind, pattern, action),
  CHECK (rule_kind IN ('bundle_id', 'app_name_substr', 'window_title_substr', 'url_host')),
  CHECK (action IN ('block', 'allow')),
  CHECK (origin IN ('builtin', 'user')),
  CHECK (enabled IN (0, 1))
) STRICT;

-- Aggregates only: no timestamps, application names or rule ids.
CREATE TABLE capture_skip_counts (
  reason  TEXT NOT NULL,
  day_utc TEXT NOT NULL,                  -- YYYY-MM-DD
  count   INTEGER NOT NULL DEFAULT 0,
  PRIMARY KEY (reason, day_utc),
  CHECK (count >= 0),
  CHECK (reason IN ('blocklist_app', 'blocklist_title', 'blocklist_url', 'blocklist_window_present',
                    'blocklist_display_skip', 'secure_field', 'private_browsing', 'policy_unavailable',
                    'unchanged', 'ocr_backpressure', 'idle_stopped', 'locked', 'permission_missing',
                    'secret_detected'))
) STRICT;

-- Knowledge graph -----------------------------------------------------------

-- No counters here: frequencies and first/last seen are aggregates over sightings, so that
-- forgetting a sighting lowers them.
CREATE TABLE nodes (
  id              INTEGER PRIMARY KEY AUTOINCREMENT,
  node_type       TEXT NOT NULL,
  label           TEXT NOT NULL,          -- normalized, canonical
  display_label   TEXT,                   -- casing first seen
  metadata        TEXT,                   -- JSON
  ownership       TEXT NOT NULL DEFAULT 'personal',
  promotable      INTEGER NOT NULL DEFAULT 0,
  retired_into_id INTEGER REFERENCES nodes (id) ON DELETE SET NULL,
  created_at_ms   INTEGER NOT NULL,
  UNIQUE (node_type, label),
  CHECK (ownership IN ('personal', 'work', 'shared', 'unknown')),
  CHECK (promotable IN (0, 1)),
  CHECK (retired_into_id IS NULL OR retired_into_id <> id)
) STRICT;

CREATE INDEX idx_nodes_type ON nodes (node_type) WHERE retired_into_id IS NULL;
CREATE INDEX idx_nodes_retired ON nodes (retired_into_id) WHERE retired_into_id IS NOT NULL;

CREATE VIRTUAL TABLE nodes_fts USING fts5 (
  label,
  content = 'nodes',
  content_rowid = 'id',
  tokenize = 'trigram',
  columnsize = 0
);
INSERT INTO nodes_fts (nodes_fts, rank) VALUES ('secure-delete', 1);

CREATE TRIGGER nodes_fts_ai
AFTER INSERT ON nodes
BEGIN
  INSERT INTO nodes_fts (rowid, label) VALUES (new.id, new.label);
END;

CREATE TRIGGER nodes_fts_ad
AFTER DELETE ON nodes
BEGIN
  INSERT INTO nodes_fts (nodes_fts, rowid, label) VALUES ('delete', old.id, old.label);
END;

-- Only a new label touches the index.
CREATE TRIGGER nodes_fts_au
AFTER UPDATE OF label ON nodes
BEGIN
  INSERT INTO nodes_fts (nodes_fts, rowid, label) VALUES ('delete', old.id, old.label);
  INSERT INTO nodes_fts (rowid, label) VALUES (new.id, new.label);
END;

CREATE TABLE node_aliases (
  id              INTEGER PRIMARY KEY,
  node_id         INTEGER NOT NULL REFERENCES nodes (id) ON DELETE CASCADE,
  alias           TEXT NOT NULL,
  alias_kind      TEXT NOT NULL,
  -- SET NULL only: a frame's Forget deletes its 'observed' aliases itself, 'user' ones survive.
  source_frame_id INTEGER REFERENCES frames (id) ON DELETE SET NULL,
  created_at_ms   INTEGER NOT NULL,
  UNIQUE (node_id, alias),
  CHECK (alias_kind IN ('observed', 'user', 'embedding'))
) STRICT;

CREATE INDEX idx_node_aliases_alias ON node_aliases (alias);
CREATE INDEX idx_node_aliases_source ON node_aliases (source_frame_id) WHERE source_frame_id IS NOT NULL;

CREATE TABLE merge_candidates (
  id            INTEGER PRIMARY KEY,
  node_a_id     INTEGER NOT NULL REFERENCES nodes (id) ON DELETE CASCADE,
  node_b_id     INTEGER NOT NULL REFERENCES nodes (id) ON DELETE CASCADE,
  method        TEXT NOT NULL,
  score         REAL NOT NULL,
  state         TEXT NOT NULL DEFAULT 'proposed',
  decided_at_ms INTEGER,
  created_at_ms INTEGER NOT NULL,
  UNIQUE (node_a_id, node_b_id, method),
  CHECK (node_a_id < node_b_id),          -- a pair is stored once, lower id first
  CHECK (method IN ('exact_normalized', 'alias', 'embedding')),
  CHECK (state IN ('proposed', 'accepted', 'rejected'))
) STRICT;

CREATE INDEX idx_merge_candidates_b ON merge_candidates (node_b_id);

CREATE TABLE edges (
  id            INTEGER PRIMARY KEY AUTOINCREMENT,
  src_node_id   INTEGER NOT NULL REFERENCES nodes (id) ON DELETE CASCADE,
  dst_node_id   INTEGER NOT NULL REFERENCES nodes (id) ON DELETE CASCADE,
  relation      TEXT NOT NULL,
  metadata      TEXT,
  created_at_ms INTEGER NOT NULL,
  UNIQUE (src_node_id, dst_node_id, relation),
  CHECK (src_node_id <> dst_node_id)
) STRICT;

CREATE INDEX idx_edges_src ON edges (src_node_id);
CREATE INDEX idx_edges_dst ON edges (dst_node_id);

-- One row per observation of a node or an edge on a frame.
CREATE TABLE sightings (
  id             INTEGER PRIMARY KEY,
  node_id        INTEGER REFERENCES nodes (id) ON DELETE CASCADE,
  edge_id        INTEGER REFERENCES edges (id) ON DELETE CASCADE,
  frame_id       INTEGER NOT NULL REFERENCES frames (id) ON DELETE CASCADE,
  observed_at_ms INTEGER NOT NULL,
  source_kind    TEXT NOT NULL,
  extractor      TEXT NOT NULL,
  confidence     REAL NOT NULL DEFAULT 1.0,
  dedup_key      TEXT NOT NULL,
  CHECK ((node_id IS NULL) <> (edge_id IS NULL)),
  CHECK (source_kind IN ('ax', 'ocr', 'url', 'user')),
  CHECK (confidence >= 0.0 AND confidence <= 1.0)
) STRICT;

CREATE INDEX idx_sightings_node_time ON sightings (node_id, observed_at_ms);
CREATE INDEX idx_sightings_edge_time ON sightings (edge_id, observed_at_ms);
CREATE INDEX idx_sightings_frame ON sightings (frame_id);
-- The trailing time makes the statistics views index-only.
CREATE INDEX idx_sightings_node_dedup ON sightings (node_id, dedup_key, observed_at_ms);
CREATE INDEX idx_sightings_edge_dedup ON sightings (edge_id, dedup_key, observed_at_ms);

-- The row '*' is the fallback for types without a row of their own.
CREATE TABLE decay_policy (
  node_type      TEXT PRIMARY KEY,
  half_life_days REAL NOT NULL CHECK (half_life_days > 0),
  updated_at_ms  INTEGER NOT NULL
) STRICT;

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
