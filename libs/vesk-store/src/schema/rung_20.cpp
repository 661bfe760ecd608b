// Rung 20: semantic states take eight classes. SQLite cannot alter a CHECK, so the four
// semantic tables are rebuilt together (the three others reference the states).
#include "schema/rungs.h"

namespace vesk_store::migrate::schema {

// Rebuilds the four semantic tables so that state_class accepts eight values, keeping every row
// and id. The order is fixed. First the trigger and indexes are dropped so their names are free to
// recreate. Next the old tables are renamed, children first, and the new tables are created. Rows
// are copied parents before children, so each copied reference finds its row. Then sqlite_sequence
// is carried over and the old tables are dropped, children first. Example: if the highest id ever
// issued was 50 and row 50 was deleted, the copies end at 49, and the carried sequence keeps the
// next id at 51.
constinit const std::string_view rung_20 = R"sql(
DROP TRIGGER semantic_state_dies_with_last_support;

DROP INDEX idx_semantic_states_one_current;
DROP INDEX idx_semantic_states_subject;
DROP INDEX idx_semantic_states_class_status;
DROP INDEX idx_semantic_states_scope;
DROP INDEX idx_semantic_states_claim;
DROP INDEX idx_semantic_state_sources_sighting;
DROP INDEX idx_semantic_transitions_key_time;
DROP INDEX idx_semantic_transitions_current;
DROP INDEX idx_semantic_transition_sources_sighting;

-- Children first; each rename rewrites the references of the tables that point at it.
ALTER TABLE semantic_transition_sources RENAME TO semantic_transition_sources_v19;
ALTER TABLE semantic_state_sources RENAME TO semantic_state_sources_v19;
ALTER TABLE semantic_transitions RENAME TO semantic_transitions_v19;
ALTER TABLE semantic_states RENAME TO semantic_states_v19;

CREATE TABLE semantic_states (
  id               INTEGER PRIMARY KEY AUTOINCREMENT,
  stable_key       TEXT NOT NULL,
  state_class      TEXT NOT NULL
                   CHECK (state_class IN ('event', 'decision', 'commitment', 'blocker', 'open_question', 'outcome',
                                          'belief', 'policy_signal')),
  subject_node_id  INTEGER REFERENCES nodes (id) ON DELETE CASCADE,
  predicate        TEXT NOT NULL,
  value            TEXT NOT NULL,
  status           TEXT NOT NULL CHECK (status IN ('current', 'contradicted', 'superseded', 'withdrawn')),
  authority        TEXT NOT NULL CHECK (authority IN ('inferred', 'observed', 'user_asserted')),
  valid_from_ms    INTEGER NOT NULL,
  valid_to_ms      INTEGER,
  compiler_version TEXT NOT NULL,         -- the compiler that admitted it
  created_at_ms    INTEGER NOT NULL,
  scope_id         INTEGER REFERENCES work_scopes (id) ON DELETE CASCADE,
  claim_id         INTEGER REFERENCES claims (id) ON DELETE CASCADE,
  epistemic_status TEXT NOT NULL
                   CHECK (epistemic_status IN ('supported', 'weakly_supported', 'contradicted', 'ambiguous',
                                               'stale', 'withdrawn', 'policy_unknown')),
  CHECK (length(stable_key) > 0),
  CHECK (length(predicate) > 0),
  CHECK (length(value) > 0),
  CHECK (length(compiler_version) > 0),
  CHECK (valid_to_ms IS NULL OR valid_to_ms >= valid_from_ms)
) STRICT;

CREATE UNIQUE INDEX idx_semantic_states_one_current ON semantic_states (stable_key) WHERE status = 'current';
CREATE INDEX idx_semantic_states_subject ON semantic_states (subject_node_id) WHERE subject_node_id IS NOT NULL;
CREATE INDEX idx_semantic_states_class_status ON semantic_states (state_class, status, valid_from_ms DESC);
CREATE INDEX idx_semantic_states_scope ON semantic_states (scope_id, status, valid_from_ms DESC);
CREATE INDEX idx_semantic_states_claim ON semantic_states (claim_id) WHERE claim_id IS NOT NULL;

CREATE TABLE semantic_state_sources (
  state_id    INTEGER NOT NULL REFERENCES semantic_states (id) ON DELETE CASCADE,
  sighting_id INTEGER NOT NULL REFERENCES sightings (id) ON DELETE CASCADE,
  role        TEXT NOT NULL CHECK (role IN ('support', 'contradiction')),
  PRIMARY KEY (state_id, sighting_id, role)
) STRICT;

CREATE INDEX idx_semantic_state_sources_sighting ON semantic_state_sources (sighting_id, state_id);

CREATE TABLE semantic_transitions (
  id               INTEGER PRIMARY KEY AUTOINCREMENT,
  stable_key       TEXT NOT NULL,
  transition_kind  TEXT NOT NULL
                   CHECK (transition_kind IN ('created', 'reinforced', 'contradicted', 'superseded', 'advanced',
                                              'blocked', 'resolved', 'reopened', 'invalidated')),
  prior_state_id   INTEGER REFERENCES semantic_states (id) ON DELETE CASCADE,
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

CREATE TRIGGER semantic_state_dies_with_last_support
AFTER DELETE ON semantic_state_sources
WHEN old.role = 'support'
 AND NOT EXISTS (SELECT 1 FROM semantic_state_sources
                  WHERE state_id = old.state_id AND role = 'support')
BEGIN
  DELETE FROM semantic_states WHERE id = old.state_id;
END;

-- Every row keeps its id: the delivery database refers to states and transitions by id.
INSERT INTO semantic_states (id, stable_key, state_class, subject_node_id, predicate, value, status, authority,
                             valid_from_ms, valid_to_ms, compiler_version, created_at_ms,
                             scope_id, claim_id, epistemic_status)
SELECT id, stable_key, state_class, subject_node_id, predicate, value, status, authority,
       valid_from_ms, valid_to_ms, compiler_version, created_at_ms,
       scope_id, claim_id, epistemic_status
  FROM semantic_states_v19;

INSERT INTO semantic_state_sources (state_id, sighting_id, role)
SELECT state_id, sighting_id, role FROM semantic_state_sources_v19;

INSERT INTO semantic_transitions (id, stable_key, transition_kind, prior_state_id, current_state_id,
                                  admission_reason, compiler_version, created_at_ms)
SELECT id, stable_key, transition_kind, prior_state_id, current_state_id,
       admission_reason, compiler_version, created_at_ms
  FROM semantic_transitions_v19;

INSERT INTO semantic_transition_sources (transition_id, sighting_id)
SELECT transition_id, sighting_id FROM semantic_transition_sources_v19;

-- The copies would otherwise restart the id sequences at the highest surviving id and hand
-- out again the ids of rows deleted before this rung.
DELETE FROM sqlite_sequence WHERE name IN ('semantic_states', 'semantic_transitions');
INSERT INTO sqlite_sequence (name, seq)
SELECT 'semantic_states', seq FROM sqlite_sequence WHERE name = 'semantic_states_v19';
INSERT INTO sqlite_sequence (name, seq)
SELECT 'semantic_transitions', seq FROM sqlite_sequence WHERE name = 'semantic_transitions_v19';

DROP TABLE semantic_transition_sources_v19;
DROP TABLE semantic_state_sources_v19;
DROP TABLE semantic_transitions_v19;
DROP TABLE semantic_states_v19;
)sql";

}  // namespace vesk_store::migrate::schema
