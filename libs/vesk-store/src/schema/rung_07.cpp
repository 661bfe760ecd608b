// Rung 7: model reads are recorded per frame rather than per recognised line.
#include "schema/rungs.h"

namespace vesk_store::migrate::schema {

// Replaces per-line read records with per-frame ones. It drops blob_reads if it exists and keys
// frame_reads on the frame and the extractor string. A changed extractor version produces a new
// key, so the frame counts as unread for that version. The index leads with extractor, which lets
// it list the frames one extractor has read.
constinit const std::string_view rung_07 = R"sql(
DROP TABLE IF EXISTS blob_reads;

-- Each screen goes to a model-based extractor at most once per extractor version; a frame
-- that yielded nothing is recorded too. Forgetting a frame forgets that it was read.
CREATE TABLE frame_reads (
  frame_id   INTEGER NOT NULL REFERENCES frames (id) ON DELETE CASCADE,
  extractor  TEXT NOT NULL,               -- name and version; a new version reads again
  read_at_ms INTEGER NOT NULL,
  PRIMARY KEY (frame_id, extractor)
) STRICT;

CREATE INDEX idx_frame_reads_extractor ON frame_reads (extractor, frame_id);
)sql";

}  // namespace vesk_store::migrate::schema
