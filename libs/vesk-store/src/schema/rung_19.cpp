// Rung 19: work scopes and claims; semantic states learn their scope, claim and standing.
#include "schema/rungs.h"

namespace vesk_store::migrate::schema {

// Adds work scopes, interpretive claims and their sighting links, and ties semantic states to
// both. A scope's specificity must be backed by anchors. An 'explicit' scope needs an objective,
// task or incident, a 'session_project' scope needs a session or project, and an 'unresolved'
// scope needs none. A claim is deleted with its last support sighting, in the same way as a state.
// Deleting a scope cascades to its participants, claims and states, and a deleted claim takes the
// states that cite it. Existing states receive epistemic_status 'supported' from the column
// default, and their scope_id and claim_id start as NULL.
constinit const std::string_view rung_19 = R"sql(
-- The unit of work a context is compiled for: a user's or an agent's task, session or project.
CREATE TABLE work_scopes (
  id                 INTEGER PRIMARY KEY AUTOINCREMENT,
  stable_key         TEXT NOT NULL UNIQUE,
  actor_kind         TEXT NOT NULL CHECK (actor_kind IN ('user', 'agent')),
  actor_id           TEXT,
  objective          TEXT,
  session_id         INTEGER REFERENCES agent_sessions (id) ON DELETE SET NULL,
  project_node_id    INTEGER REFERENCES nodes (id) ON DELETE SET NULL,
  task_node_id       INTEGER REFERENCES nodes (id) ON DELETE SET NULL,
  incident_node_id   INTEGER REFERENCES nodes (id) ON DELETE SET NULL,
  phase              TEXT,
  authority_boundary TEXT NOT NULL CHECK (authority_boundary IN ('personal', 'explicit_shared')),
  specificity        TEXT NOT NULL CHECK (specificity IN ('explicit', 'session_project', 'unresolved')),
  started_at_ms      INTEGER NOT NULL,
  ended_at_ms        INTEGER,
  created_at_ms      INTEGER NOT NULL,
  CHECK (length(stable_key) > 0),
  CHECK (actor_id IS NULL OR length(actor_id) > 0),
  CHECK (objective IS NULL OR length(objective) > 0),
  CHECK (ended_at_ms IS NULL OR ended_at_ms >= started_at_ms),
  -- A scope is only as specific as the anchors it names.
  CHECK (specificity <> 'explicit'
         OR objective IS NOT NULL OR task_node_id IS NOT NULL OR incident_node_id IS NOT NULL),
  CHECK (specificity <> 'session_project' OR session_id IS NOT NULL OR project_node_id IS NOT NULL)
) STRICT;

CREATE INDEX idx_work_scopes_active ON work_scopes (ended_at_ms, started_at_ms DESC);
CREATE INDEX idx_work_scopes_session ON work_scopes (session_id) WHERE session_id IS NOT NULL;
CREATE INDEX idx_work_scopes_project ON work_scopes (project_node_id) WHERE project_node_id IS NOT NULL;

CREATE TABLE work_scope_participants (
  scope_id         INTEGER NOT NULL REFERENCES work_scopes (id) ON DELETE CASCADE,
  participant_kind TEXT NOT NULL CHECK (participant_kind IN ('user', 'agent', 'person')),
  participant_id   TEXT NOT NULL CHECK (length(participant_id) > 0),
  role             TEXT,
  PRIMARY KEY (scope_id, participant_kind, participant_id)
) STRICT;

-- An interpretation of observations; many claims may share a stable key.
CREATE TABLE claims (
  id               INTEGER PRIMARY KEY AUTOINCREMENT,
  stable_key       TEXT NOT NULL,
  scope_id         INTEGER REFERENCES work_scopes (id) ON DELETE CASCADE,
  claim_class      TEXT NOT NULL
                   CHECK (claim_class IN ('event', 'decision', 'commitment', 'blocker', 'open_question', 'outcome')),
  subject_node_id  INTEGER REFERENCES nodes (id) ON DELETE CASCADE,
  predicate        TEXT NOT NULL,
  value            TEXT NOT NULL,
  authority        TEXT NOT NULL CHECK (authority IN ('inferred', 'observed', 'user_asserted')),
  epistemic_status TEXT NOT NULL
                   CHECK (epistemic_status IN ('supported', 'weakly_supported', 'contradicted', 'ambiguous',
                                               'stale', 'withdrawn', 'policy_unknown')),
  observed_at_ms   INTEGER NOT NULL,
  extractor        TEXT NOT NULL,
  created_at_ms    INTEGER NOT NULL,
  CHECK (length(stable_key) > 0),
  CHECK (length(predicate) > 0),
  CHECK (length(value) > 0),
  CHECK (length(extractor) > 0)
) STRICT;

CREATE INDEX idx_claims_scope_time ON claims (scope_id, observed_at_ms DESC);
CREATE INDEX idx_claims_key_time ON claims (stable_key, observed_at_ms DESC);
CREATE INDEX idx_claims_status ON claims (epistemic_status, claim_class);

CREATE TABLE claim_sources (
  claim_id    INTEGER NOT NULL REFERENCES claims (id) ON DELETE CASCADE,
  sighting_id INTEGER NOT NULL REFERENCES sightings (id) ON DELETE CASCADE,
  role        TEXT NOT NULL CHECK (role IN ('support', 'contradiction')),
  PRIMARY KEY (claim_id, sighting_id, role)
) STRICT;

CREATE INDEX idx_claim_sources_sighting ON claim_sources (sighting_id, claim_id);

-- A claim cannot outlive its last supporting sighting. Contradictions keep nothing alive.
CREATE TRIGGER claim_dies_with_last_support
AFTER DELETE ON claim_sources
WHEN old.role = 'support'
 AND NOT EXISTS (SELECT 1 FROM claim_sources
                  WHERE claim_id = old.claim_id AND role = 'support')
BEGIN
  DELETE FROM claims WHERE id = old.claim_id;
END;

ALTER TABLE semantic_states ADD COLUMN scope_id INTEGER REFERENCES work_scopes (id) ON DELETE CASCADE;
ALTER TABLE semantic_states ADD COLUMN claim_id INTEGER REFERENCES claims (id) ON DELETE CASCADE;
ALTER TABLE semantic_states ADD COLUMN epistemic_status TEXT NOT NULL DEFAULT 'supported'
  CHECK (epistemic_status IN ('supported', 'weakly_supported', 'contradicted', 'ambiguous',
                              'stale', 'withdrawn', 'policy_unknown'));

CREATE INDEX idx_semantic_states_scope ON semantic_states (scope_id, status, valid_from_ms DESC);
CREATE INDEX idx_semantic_states_claim ON semantic_states (claim_id) WHERE claim_id IS NOT NULL;
)sql";

}  // namespace vesk_store::migrate::schema
