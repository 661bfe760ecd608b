// Rung 2: embeddings of recognised lines and of nodes.
#include "schema/rungs.h"

namespace vesk_store::migrate::schema {

// Holds the SQL for a migration step that records embedding models and stores one vector per
// recognised line and per node for each model. Both vector tables reference embedding_models with
// ON DELETE RESTRICT, so while foreign keys are enforced a model row cannot be removed as long as
// any vector still names it. The length check ties the blob to dim: a dim of 384 requires exactly
// 1536 bytes, and 383 or 385 floats' worth is rejected. The UNIQUE pairs allow one vector per text
// or node per model, so embedding again with the same model has to replace the row rather than add
// one.
constinit const std::string_view rung_02 = R"sql(
-- Everything needed to reproduce a vector.
CREATE TABLE embedding_models (
  model         TEXT PRIMARY KEY,         -- names the model and its version
  revision      TEXT NOT NULL,            -- weights hash or release tag
  dim           INTEGER NOT NULL,
  normalization TEXT NOT NULL,
  tokenizer     TEXT NOT NULL,
  pooling       TEXT NOT NULL,
  max_tokens    INTEGER NOT NULL,
  added_at_ms   INTEGER NOT NULL,
  CHECK (dim > 0),
  CHECK (max_tokens > 0),
  CHECK (normalization IN ('l2', 'none')),
  CHECK (pooling IN ('cls', 'mean', 'last'))
) STRICT;

-- Two tables with real cascading keys rather than one keyed by (kind, id): a vector must go
-- with the text or node it was computed from.
CREATE TABLE frame_text_embeddings (
  id            INTEGER PRIMARY KEY,
  frame_text_id INTEGER NOT NULL REFERENCES frame_text (id) ON DELETE CASCADE,
  model         TEXT NOT NULL REFERENCES embedding_models (model) ON DELETE RESTRICT,
  dim           INTEGER NOT NULL,
  vector        BLOB NOT NULL,            -- dim little-endian 32-bit floats
  created_at_ms INTEGER NOT NULL,
  UNIQUE (frame_text_id, model),
  CHECK (dim > 0),
  CHECK (length(vector) = dim * 4)
) STRICT;

CREATE INDEX idx_fte_model ON frame_text_embeddings (model);

CREATE TABLE node_embeddings (
  id            INTEGER PRIMARY KEY,
  node_id       INTEGER NOT NULL REFERENCES nodes (id) ON DELETE CASCADE,
  model         TEXT NOT NULL REFERENCES embedding_models (model) ON DELETE RESTRICT,
  dim           INTEGER NOT NULL,
  vector        BLOB NOT NULL,            -- dim little-endian 32-bit floats
  created_at_ms INTEGER NOT NULL,
  UNIQUE (node_id, model),
  CHECK (dim > 0),
  CHECK (length(vector) = dim * 4)
) STRICT;

CREATE INDEX idx_ne_model ON node_embeddings (model);
)sql";

}  // namespace vesk_store::migrate::schema
