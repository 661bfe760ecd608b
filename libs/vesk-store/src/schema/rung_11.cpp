// Rung 11: model-written profiles of the user's work and the nodes they cite.
#include "schema/rungs.h"

namespace vesk_store::migrate::schema {

// Stores generated profiles and the nodes each one cites. Deleting a cited node cascades to its
// profile_sources rows, and the trigger then deletes the whole profile; the profile's remaining
// source rows go with it by cascade. Nothing requires a profile to have citations, so a profile
// with no source rows is never removed by a node deletion. The descending index on generated_at_ms
// lets the newest profile be read first.
constinit const std::string_view rung_11 = R"sql(
-- Never updated: a newer profile is inserted, the newest is current.
CREATE TABLE profiles (
  id              INTEGER PRIMARY KEY AUTOINCREMENT,
  extractor       TEXT NOT NULL,          -- extractor and model, verbatim
  body            TEXT NOT NULL CHECK (length(body) > 0),
  uncited_dropped INTEGER NOT NULL DEFAULT 0,
  generated_at_ms INTEGER NOT NULL
) STRICT;

CREATE INDEX idx_profiles_recent ON profiles (generated_at_ms DESC);

CREATE TABLE profile_sources (
  profile_id INTEGER NOT NULL REFERENCES profiles (id) ON DELETE CASCADE,
  node_id    INTEGER NOT NULL REFERENCES nodes (id) ON DELETE CASCADE,
  PRIMARY KEY (profile_id, node_id)
) STRICT;

-- Losing any one citation destroys the whole profile: its prose still names the forgotten
-- thing. The next pass writes a new one.
CREATE TRIGGER profile_dies_with_its_citations
AFTER DELETE ON profile_sources
BEGIN
  DELETE FROM profiles WHERE id = old.profile_id;
END;

CREATE INDEX idx_profile_sources_node ON profile_sources (node_id);
)sql";

}  // namespace vesk_store::migrate::schema
