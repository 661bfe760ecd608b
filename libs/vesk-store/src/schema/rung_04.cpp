// Rung 4: what keeps forgotten conversations forgotten.
#include "schema/rungs.h"

namespace vesk_store::migrate::schema {

// Creates two tables that remember what was forgotten: message positions as (session_id, seq) and
// whole sessions by agent and external id. Neither table stores message text. Each primary key
// lets a single lookup answer whether a position or a session was forgotten. The same key turns a
// second insert of the same item into a conflict rather than a duplicate row.
constinit const std::string_view rung_04 = R"sql(
-- Positions of forgotten messages, with no text. session_id has no foreign key on purpose:
-- forgetting a whole session deletes its row, a cascade would take these with it, and the
-- next scan of the transcript would bring the conversation back.
CREATE TABLE session_message_tombstones (
  session_id      INTEGER NOT NULL,
  seq             INTEGER NOT NULL,
  forgotten_at_ms INTEGER NOT NULL,
  PRIMARY KEY (session_id, seq),
  CHECK (seq >= 0)
) STRICT;

CREATE INDEX idx_session_tombstones_session ON session_message_tombstones (session_id, seq);

-- The outside identity of forgotten sessions, so that a re-scan makes no new row for them.
CREATE TABLE forgotten_sessions (
  agent           TEXT NOT NULL,
  external_id     TEXT NOT NULL,
  forgotten_at_ms INTEGER NOT NULL,
  PRIMARY KEY (agent, external_id)
) STRICT;
)sql";

}  // namespace vesk_store::migrate::schema
