// Rung 21: forgetting the version a transition moved away from keeps the transition (the prior
// leg becomes SET NULL); and the ledger of delivery outcomes.
#include "schema/rungs.h"

namespace vesk_store::migrate::schema {

constinit const std::string_view rung_21 = R"sql(
DROP INDEX idx_semantic_transitions_key_time;
DROP INDEX idx_semantic_transitions_current;
DROP INDEX idx_semantic_transition_sources_sighting;

ALTER TABLE semantic_transition_sources RENAME TO semantic_transition_sources_v20;
ALTER TABLE semantic_transitions RENAME TO semantic_transitions_v20;

CREATE TABLE semantic_transitions (
  id               INTEGER PRIMARY KEY AUTOINCREMENT,
  stable_key       TEXT NOT NULL,
  transition_kind  TEXT NOT NULL
                   CHECK (transition_kind IN ('created', 'reinforced', 'contradicted', 'superseded', 'advanced',
                                              'blocked', 'resolved', 'reopened', 'invalidated')),
  -- SET NULL: forgetting the old version keeps the record that a change happened.
  prior_state_id   INTEGER REFERENCES semantic_states (id) ON DELETE SET NULL,
  -- CASCADE: with its current version gone a transition has nothing left to describe.
  current_state_id INTEGER NOT NULL REFERENCES semantic_states (id) ON DELETE CASCADE,
  admission_reason TEXT NOT NULL CHECK (admission_reason IN ('admitted_transition', 'admitted_support')),
  compiler_version TEXT NOT NULL,
  created_at_ms    INTEGER NOT NULL,
  CHECK (length(stable_key) > 0),
  CHECK (length(compiler_version) > 0),
  CHECK (prior_state_id IS NULL OR prior_state_id <> current_state_id)
) STRICT;

CREATE INDEX idx_semantic_transitions_key_time ON semantic_transitions (stable_key, created_at_ms DESC, id DESC);
CREATE INDEX idx_semantic_transitions_current ON semantic_transitions (current_state_id);

CREATE TABLE semantic_transition_sources (
  transition_id INTEGER NOT NULL REFERENCES semantic_transitions (id) ON DELETE CASCADE,
  sighting_id   INTEGER NOT NULL REFERENCES sightings (id) ON DELETE CASCADE,
  PRIMARY KEY (transition_id, sighting_id)
) STRICT;

CREATE INDEX idx_semantic_transition_sources_sighting ON semantic_transition_sources (sighting_id, transition_id);

INSERT INTO semantic_transitions (id, stable_key, transition_kind, prior_state_id, current_state_id,
                                  admission_reason, compiler_version, created_at_ms)
SELECT id, stable_key, transition_kind, prior_state_id, current_state_id,
       admission_reason, compiler_version, created_at_ms
  FROM semantic_transitions_v20;

INSERT INTO semantic_transition_sources (transition_id, sighting_id)
SELECT transition_id, sighting_id FROM semantic_transition_sources_v20;

-- Transition ids are never handed out twice, rebuild or not.
DELETE FROM sqlite_sequence WHERE name = 'semantic_transitions';
INSERT INTO sqlite_sequence (name, seq)
SELECT 'semantic_transitions', seq FROM sqlite_sequence WHERE name = 'semantic_transitions_v20';

DROP TABLE semantic_transition_sources_v20;
DROP TABLE semantic_transitions_v20;

-- Append-only: one row per observed event, never updated. package_id is the content-free join
-- key to the package manifest in the delivery database.
CREATE TABLE delivery_outcomes (
  id             INTEGER PRIMARY KEY AUTOINCREMENT,
  package_id     TEXT NOT NULL CHECK (length(package_id) > 0),
  transition_id  INTEGER REFERENCES semantic_transitions (id) ON DELETE CASCADE,
  destination    TEXT NOT NULL CHECK (destination IN ('agent', 'human')),
  outcome        TEXT NOT NULL CHECK (outcome IN ('shown', 'opened', 'dismissed', 'auto_closed', 'muted', 'used')),
  observed_at_ms INTEGER NOT NULL
) STRICT;

CREATE INDEX idx_delivery_outcomes_package ON delivery_outcomes (package_id);
CREATE INDEX idx_delivery_outcomes_at ON delivery_outcomes (observed_at_ms DESC);
)sql";

}  // namespace vesk_store::migrate::schema
