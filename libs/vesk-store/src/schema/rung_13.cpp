// Rung 13: covering indexes for the blob and frame lookups of Forget and search.
#include "schema/rungs.h"

namespace vesk_store::migrate::schema {

constinit const std::string_view rung_13 = R"sql(
-- Serves both "which frames show this blob" and "does any frame still reference it".
DROP INDEX IF EXISTS idx_frame_text_blob;
CREATE INDEX idx_frame_text_blob ON frame_text (text_id, frame_id);

-- Drives the Forget cascade and the join from screen text to entities.
DROP INDEX IF EXISTS idx_sightings_frame;
CREATE INDEX idx_sightings_frame ON sightings (frame_id, node_id);
)sql";

}  // namespace vesk_store::migrate::schema
