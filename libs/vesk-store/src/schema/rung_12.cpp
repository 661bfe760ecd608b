// Rung 12: hosted-service credentials move into the encrypted store.
#include "schema/rungs.h"

namespace vesk_store::migrate::schema {

constinit const std::string_view rung_12 = R"sql(
-- One row per service, replaced rather than versioned.
CREATE TABLE provider_credentials (
  service       TEXT PRIMARY KEY,
  secret        TEXT NOT NULL CHECK (length(secret) > 0),
  updated_at_ms INTEGER NOT NULL
) STRICT;
)sql";

}  // namespace vesk_store::migrate::schema
