// Rung 18: semantic state, versions of admitted facts about the user's work.
#include "schema/rungs.h"

namespace vesk_store::migrate::schema {

// Creates versioned semantic states, the sightings that support or contradict them, and a log of
// transitions between versions. A stable_key may have many versions, but the partial unique index
// allows only one with status 'current', so the old current row must be demoted before a new one
// is made current. Because role is part of the key, one sighting can be both support and
// contradiction of a state. When the last support row goes, directly or by a sighting cascade, the
// trigger deletes the state, and the cascades remove its transitions. Example: a state supported
// by sightings 7 and 9 survives losing 7 and dies on losing 9.
constinit const std::string_view rung_18 = R"sql(
CREATE TABLE semantic_states (
  id               INTEGER PRIMARY KEY AUTOINCREMENT,
  stable_key       TEXT NOT NULL,
  state_class      TEXT NOT NULL CHECK (state_class IN ('decision', 'commitment', 'blocker', 'open_question')),
  subject_node_id  INTEGER REFERENCES nodes (id) ON DELETE CASCADE,
  predicate        TEXT NOT NULL,
  value            TEXT NOT NULL,
  status           TEXT NOT NULL CHECK (status IN ('current', 'contradicted', 'superseded', 'withdrawn')),
  authority        TEXT NOT NULL CHECK (authority IN ('inferred', 'observed', 'user_asserted')),
  valid_from_ms    INTEGER NOT NULL,
  valid_to_ms      INTEGER,
  compiler_version TEXT NOT NULL,
  created_at_ms    INTEGER NOT NULL,
  CHECK (length(stable_key) > 0),
  CHECK (length(predicate) > 0),
  CHECK (length(value) > 0),
  CHECK (length(compiler_version) > 0),
  CHECK (valid_to_ms IS NULL OR valid_to_ms >= valid_from_ms)
) STRICT;

-- At most one current version per key.
CREATE UNIQUE INDEX idx_semantic_states_one_current ON semantic_states (stable_key) WHERE status = 'current';
CREATE INDEX idx_semantic_states_subject ON semantic_states (subject_node_id) WHERE subject_node_id IS NOT NULL;
CREATE INDEX idx_semantic_states_class_status ON semantic_states (state_class, status, valid_from_ms DESC);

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

-- A state cannot outlive its last supporting sighting. Contradictions keep nothing alive.
CREATE TRIGGER semantic_state_dies_with_last_support
AFTER DELETE ON semantic_state_sources
WHEN old.role = 'support'
 AND NOT EXISTS (SELECT 1 FROM semantic_state_sources
                  WHERE state_id = old.state_id AND role = 'support')
BEGIN
  DELETE FROM semantic_states WHERE id = old.state_id;
END;
)sql";

}  // namespace vesk_store::migrate::schema
