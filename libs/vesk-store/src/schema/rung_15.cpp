// Rung 15: a correction can be superseded by a newer one of the same claim.
#include "schema/rungs.h"

namespace vesk_store::migrate::schema {

constinit const std::string_view rung_15 = R"sql(
-- The normalized identity of the redacted claim text.
ALTER TABLE claim_feedback ADD COLUMN claim_fingerprint TEXT;
-- Set when a newer correction of the same fingerprint replaces this one; NULL means active.
ALTER TABLE claim_feedback ADD COLUMN superseded_at_ms INTEGER;

CREATE INDEX idx_claim_feedback_active_fingerprint ON claim_feedback (claim_fingerprint)
 WHERE superseded_at_ms IS NULL AND claim_fingerprint IS NOT NULL;
)sql";

}  // namespace vesk_store::migrate::schema
