// Rung 22: a work scope never blocks a Forget.
#include "schema/rungs.h"

namespace vesk_store::migrate::schema {

constinit const std::string_view rung_22 = R"sql(
-- Clearing a scope's last anchor by SET NULL would break its own specificity CHECK and abort
-- the Forget, so the scope is downgraded to 'unresolved' before the anchor disappears.
CREATE TRIGGER work_scope_yields_to_node_forget
BEFORE DELETE ON nodes
BEGIN
  -- 'explicit' scopes without objective whose only anchor (task or incident) is this node.
  UPDATE work_scopes
     SET specificity = 'unresolved'
   WHERE specificity = 'explicit'
     AND objective IS NULL
     AND (task_node_id = old.id OR incident_node_id = old.id)
     AND (task_node_id IS NULL OR task_node_id = old.id)
     AND (incident_node_id IS NULL OR incident_node_id = old.id);
  -- 'session_project' scopes whose session is already gone and whose project is this node.
  UPDATE work_scopes
     SET specificity = 'unresolved'
   WHERE specificity = 'session_project'
     AND session_id IS NULL
     AND project_node_id = old.id;
END;

CREATE TRIGGER work_scope_yields_to_session_forget
BEFORE DELETE ON agent_sessions
BEGIN
  UPDATE work_scopes
     SET specificity = 'unresolved'
   WHERE specificity = 'session_project'
     AND project_node_id IS NULL
     AND session_id = old.id;
END;
)sql";

}  // namespace vesk_store::migrate::schema
