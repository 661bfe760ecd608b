// Establishing a work scope and, for an agent's place, building its scoped context.
#include "writes/package/work_scope.h"

#include <unordered_set>

#include "vesk_daemon/context/context_build.h"
#include "vesk_daemon/context/rules_generation.h"
#include "vesk_daemon/daemon.h"
#include "vesk_daemon/package_ids.h"
#include "vesk_store/semantic/work_scope.h"

namespace vesk_daemon::writes::package {
namespace {

using vesk_server::proto::Response;
using vesk_store::context::Specificity;
using vesk_types::NodeId;

// Nodes sighted at the place within this window make up its scoped context.
constexpr std::int64_t kScopeWindowMs = 3'888'000'000;  // 45 days

std::optional<std::string_view> view(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  return std::string_view(*text);
}

// The node when it exists; a failed read counts as none.
std::optional<NodeId> existing_node(vesk_store::Store& store, std::optional<std::int64_t> id) {
  if (!id) return std::nullopt;
  auto label = store.node_label(NodeId{*id});
  if (!label || !*label) return std::nullopt;
  return NodeId{*id};
}

// Builds and keeps the scoped context of the hint's place unless one built at this generation is
// already there. Nothing here changes the answer of the write.
void prepare_scoped_context(Daemon& daemon, const vesk_server::proto::WorkScopeHint& hint, std::uint64_t generation,
                            std::int64_t now_ms) {
  auto& shared = *daemon.shared;
  // Without a place the context could not be kept: nothing to build. A place already built is
  // settled before its nodes are read: every agent-context request queues this write, and reading
  // the place's nodes scans the recent frames.
  const auto place = scoped_place_key(hint);
  if (!place) return;
  if (auto scoped = shared.scoped_injections.lock(); scoped && (*scoped)->find(*place, generation) != nullptr) return;
  auto nodes = daemon.store.nodes_in_agent_scope(std::nullopt, view(hint.cwd), now_ms - kScopeWindowMs);
  std::unordered_set<NodeId> scope = nodes ? std::move(*nodes) : std::unordered_set<NodeId>{};
  if (hint.task_id) scope.insert(NodeId{*hint.task_id});
  if (hint.incident_id) scope.insert(NodeId{*hint.incident_id});
  if (scope.empty()) return;

  auto rules = rules_within(shared);
  if (!rules) return;
  std::optional<vesk_graph::inject::Injection> built;
  if (auto ranking = shared.ranking.lock()) {
    built = context::build_injection(daemon.store, **rules, **ranking, shared.engine, now_ms, &scope);
  }
  if (!built) return;
  if (auto scoped = shared.scoped_injections.lock()) (*scoped)->put(*place, generation, std::move(*built));
}

}  // namespace

Response establish_work_scope(Daemon& daemon, const write_ops::EstablishWorkScope& op, std::int64_t now_ms) {
  const auto& hint = op.hint;
  const bool agent = op.actor == write_ops::ScopeActor::agent;
  auto& store = daemon.store;

  std::optional<std::int64_t> session;
  if (hint.session_id) {
    auto anchor = store.agent_session_anchor(*hint.session_id, view(hint.agent));
    if (anchor) session = *anchor;
  }
  const auto task = existing_node(store, hint.task_id);
  const auto incident = existing_node(store, hint.incident_id);
  std::optional<NodeId> project;
  if (auto found = store.project_in_agent_scope(view(hint.session_id), view(hint.cwd))) project = *found;

  Specificity specificity = Specificity::unresolved;
  if (task || incident) {
    specificity = Specificity::explicit_;
  } else if (session && project) {
    specificity = Specificity::session_project;
  }

  const vesk_store::context::NewWorkScope scope{
      .stable_key = op.stable_key,
      .actor_kind = write_ops::actor_text(op.actor),
      .actor_id = agent ? view(hint.agent) : std::nullopt,
      .objective = std::nullopt,
      .phase = std::nullopt,
      .session_id = session,
      .project_node_id = project,
      .task_node_id = task,
      .incident_node_id = incident,
      .started_at_ms = now_ms,
      .specificity = specificity,
  };
  if (auto stored = store.upsert_work_scope(scope, now_ms); !stored) {
    return Response::error("could not establish work scope: " + stored.error().message());
  }

  const auto generation = daemon.shared->injection_generation.load(std::memory_order_acquire);
  if (agent && (hint.session_id || hint.cwd)) prepare_scoped_context(daemon, hint, generation, now_ms);
  return Response::ok();
}

}  // namespace vesk_daemon::writes::package
