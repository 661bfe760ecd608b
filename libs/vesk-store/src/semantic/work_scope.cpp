// Work scopes: created by their first upsert and only ever widened by later ones.

#include <string>
#include <tuple>

#include "checks.h"
#include "vesk_base/try.h"
#include "vesk_base/unicode.h"
#include "vesk_store/semantic/specificity.h"
#include "vesk_store/semantic/work_scope.h"
#include "vesk_store/store.h"

namespace vesk_store::detail {

using context::Specificity;
using semantic_detail::invalid;
using semantic_detail::raw;

// Validates the request, inserts or merges the row under the trimmed key, then reads its id back.
// now_ms and started_at_ms only matter for a new row, because the update clause leaves
// created_at_ms, started_at_ms, actor_kind and authority_boundary as stored.
Result<std::int64_t> SemanticWrites::upsert_work_scope(const context::NewWorkScope& scope, std::int64_t now_ms) {
  // Trimming makes " a " and "a" name the same row; the readback below uses the same trimmed key.
  std::string_view key = vesk_base::unicode::trim(scope.stable_key);
  if (key.empty()) return std::unexpected(invalid("context scope key is empty"));
  if (scope.actor_kind != "agent" && scope.actor_kind != "user") return std::unexpected(invalid("invalid scope actor"));
  // Each requested specificity needs its own anchors: explicit needs an objective, task or
  // incident; session_project needs both session and project; unresolved needs none. Only the
  // request is checked, even when a stored row would already supply the anchors.
  switch (scope.specificity.value()) {
    case Specificity::explicit_:
      if (!scope.objective && !scope.task_node_id && !scope.incident_node_id) {
        return std::unexpected(invalid("explicit scope has no objective/task/incident"));
      }
      break;
    case Specificity::session_project:
      if (!scope.session_id || !scope.project_node_id) {
        return std::unexpected(invalid("session/project scope requires both anchors"));
      }
      break;
    case Specificity::unresolved:
      break;
  }

  // On an existing key every right-hand side reads the stored row, so the specificity is worked
  // out from the merged anchors; the requested one counts only for a new row.
  auto& conn = connection();
  // A NULL argument never erases a stored anchor, so anchors only accumulate. Example: a stored
  // row with session and project (session_project) upserted again with just an objective keeps
  // both anchors and becomes explicit; upserting it with nothing new leaves it session_project.
  VESK_TRY(conn.execute(
      "INSERT INTO work_scopes (stable_key, actor_kind, actor_id, objective, session_id, project_node_id, "
      "task_node_id, incident_node_id, phase, authority_boundary, specificity, started_at_ms, created_at_ms) "
      "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, 'personal', ?10, ?11, ?12) "
      "ON CONFLICT (stable_key) DO UPDATE SET "
      "objective = coalesce(excluded.objective, objective), "
      "phase = coalesce(excluded.phase, phase), "
      "actor_id = coalesce(excluded.actor_id, actor_id), "
      "session_id = coalesce(excluded.session_id, session_id), "
      "project_node_id = coalesce(excluded.project_node_id, project_node_id), "
      "task_node_id = coalesce(excluded.task_node_id, task_node_id), "
      "incident_node_id = coalesce(excluded.incident_node_id, incident_node_id), "
      "specificity = CASE "
      "WHEN coalesce(excluded.objective, objective) IS NOT NULL "
      "OR coalesce(excluded.task_node_id, task_node_id) IS NOT NULL "
      "OR coalesce(excluded.incident_node_id, incident_node_id) IS NOT NULL THEN 'explicit' "
      "WHEN coalesce(excluded.session_id, session_id) IS NOT NULL "
      "OR coalesce(excluded.project_node_id, project_node_id) IS NOT NULL THEN 'session_project' "
      "ELSE 'unresolved' END",
      key, scope.actor_kind, scope.actor_id, scope.objective, scope.session_id, raw(scope.project_node_id),
      raw(scope.task_node_id), raw(scope.incident_node_id), scope.phase, scope.specificity.text(), scope.started_at_ms,
      now_ms));

  // The update path inserts no row, so the id is looked up by key, which serves both the insert
  // and the update path.
  auto id = VESK_TRY(conn.one<std::int64_t>("SELECT id FROM work_scopes WHERE stable_key = ?1", key));
  // The row was written by the statement above, so it can only be missing if the database lies.
  if (!id)
    return std::unexpected(Error(vesk_sqlite::Error{12 /*SQLITE_NOTFOUND*/, 12, "work scope row is missing"}));
  return *id;
}

// Matches the key exactly as passed: unlike the upsert, it does no trimming, so " a " does not
// find the row stored as "a". No row gives an empty optional, not an error.
Result<std::optional<context::WorkScope>> SemanticReads::work_scope(std::string_view stable_key) {
  using Row = std::tuple<std::int64_t, std::string, std::string, std::optional<std::string>, std::optional<std::string>,
                         std::optional<std::int64_t>, std::optional<std::int64_t>, std::optional<std::int64_t>,
                         std::optional<std::int64_t>, std::optional<std::string>, std::string, std::int64_t>;
  auto row = VESK_TRY(connection().one<Row>(
      "SELECT id, stable_key, actor_kind, actor_id, objective, session_id, project_node_id, task_node_id, "
      "incident_node_id, phase, specificity, started_at_ms FROM work_scopes WHERE stable_key = ?1",
      stable_key));
  if (!row) return std::optional<context::WorkScope>{};
  // The bindings follow the SELECT column order, which the Row tuple must mirror type for type.
  auto& [id, key, actor_kind, actor_id, objective, session, project, task, incident, phase, specificity, started] =
      *row;
  // Turns the nullable node columns into optional NodeIds; session_id is not a node and is passed
  // through as read.
  auto node = [](const std::optional<std::int64_t>& v) -> std::optional<vesk_types::NodeId> {
    if (v) return vesk_types::NodeId{*v};
    return std::nullopt;
  };
  return std::optional<context::WorkScope>(context::WorkScope{
      .id = id,
      .stable_key = std::move(key),
      .actor_kind = std::move(actor_kind),
      .actor_id = std::move(actor_id),
      .objective = std::move(objective),
      .session_id = session,
      .project_node_id = node(project),
      .task_node_id = node(task),
      .incident_node_id = node(incident),
      .phase = std::move(phase),
      .specificity = std::move(specificity),
      .started_at_ms = started,
  });
}

}  // namespace vesk_store::detail
