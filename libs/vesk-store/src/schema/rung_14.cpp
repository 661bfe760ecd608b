// Rung 14: the user's corrections of answer claims.
#include "schema/rungs.h"

namespace vesk_store::migrate::schema {

// Stores the user's judgements of answer claims and links each judgement to frames. The trim check
// rejects claim text that is only spaces, such as '  '. Deleting a frame removes only its link
// rows, not the feedback itself, so a feedback row can remain with no sources at all. The index on
// created_at_ms serves listing in time order.
constinit const std::string_view rung_14 = R"sql(
-- The claim text is redacted of credentials before it is stored; the question and the
-- snippets are not kept, the sources point back to frames.
CREATE TABLE claim_feedback (
  id            INTEGER PRIMARY KEY,
  claim_text    TEXT NOT NULL CHECK (length(trim(claim_text)) > 0),
  judgement     TEXT NOT NULL CHECK (judgement IN ('fact_wrong', 'source_unsupported', 'stale')),
  created_at_ms INTEGER NOT NULL
) STRICT;

CREATE TABLE claim_feedback_sources (
  feedback_id INTEGER NOT NULL REFERENCES claim_feedback (id) ON DELETE CASCADE,
  frame_id    INTEGER NOT NULL REFERENCES frames (id) ON DELETE CASCADE,
  PRIMARY KEY (feedback_id, frame_id)
) STRICT;

CREATE INDEX idx_claim_feedback_created ON claim_feedback (created_at_ms);
)sql";

}  // namespace vesk_store::migrate::schema
