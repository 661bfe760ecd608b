// Rung 24: a transcript that has not changed since its last full read is skipped unopened.
#include "schema/rungs.h"

namespace vesk_store::migrate::schema {

constinit const std::string_view rung_24 = R"sql(
-- Written only after all of a file's messages are stored; NULL reads as unknown.
ALTER TABLE agent_sessions ADD COLUMN source_size_bytes INTEGER;
ALTER TABLE agent_sessions ADD COLUMN source_mtime_ns INTEGER;  -- nanoseconds

CREATE INDEX idx_agent_sessions_source_path ON agent_sessions (source_path);
)sql";

}  // namespace vesk_store::migrate::schema
