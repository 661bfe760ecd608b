// Rung 23: a source-level correction goes with its last source frame.
#include "schema/rungs.h"

namespace vesk_store::migrate::schema {

constinit const std::string_view rung_23 = R"sql(
-- Fires on the child row, so it covers every path that removes a source (frame, application
-- or session Forget, retention). A 'fact_wrong' correction is about the claim itself: it may
-- have no sources at all and survives the Forget of every frame.
CREATE TRIGGER claim_feedback_dies_with_its_last_source
AFTER DELETE ON claim_feedback_sources
WHEN NOT EXISTS (SELECT 1 FROM claim_feedback_sources WHERE feedback_id = old.feedback_id)
BEGIN
  DELETE FROM claim_feedback
   WHERE id = old.feedback_id
     AND judgement IN ('source_unsupported', 'stale');
END;

-- Corrections whose sources were forgotten before the trigger existed.
DELETE FROM claim_feedback
 WHERE judgement IN ('source_unsupported', 'stale')
   AND NOT EXISTS (SELECT 1 FROM claim_feedback_sources AS s WHERE s.feedback_id = claim_feedback.id);
)sql";

}  // namespace vesk_store::migrate::schema
