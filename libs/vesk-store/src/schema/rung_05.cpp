// Rung 5: which recognised lines a model-based extractor has read (replaced by rung 7).
#include "schema/rungs.h"

namespace vesk_store::migrate::schema {

constinit const std::string_view rung_05 = R"sql(
CREATE TABLE blob_reads (
  text_id    INTEGER NOT NULL REFERENCES text_blob (id) ON DELETE CASCADE,
  extractor  TEXT NOT NULL,               -- extractor name and version
  read_at_ms INTEGER NOT NULL,
  PRIMARY KEY (text_id, extractor)
) STRICT;

CREATE INDEX idx_blob_reads_extractor ON blob_reads (extractor, text_id);
)sql";

}  // namespace vesk_store::migrate::schema
