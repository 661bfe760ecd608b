// Forgetting writes: the store's forget cascade, then the cache, the agent context and the
// delivery database brought in line, so that nothing forgotten is served again.
#include "vesk_daemon/writes/forget_writes.h"

#include <fmt/format.h>

#include <string>
#include <utility>

#include "vesk_daemon/daemon.h"
#include "vesk_store/forget.h"
#include "vesk_store/redact.h"
#include "writes/failed_reply.h"
#include "writes/forget/after_forget.h"
#include "writes/forget/forget_scopes.h"

namespace vesk_daemon::writes {
namespace {

using vesk_types::forget::ForgetRuleCounts;

// Pixels older than this are deleted on request.
constexpr std::int64_t kPixelRetentionMs = 2'592'000'000;

template <class Reply>
Reply with_counts(const ForgetRuleCounts& counts) {
  Reply reply;
  static_cast<ForgetRuleCounts&>(reply) = counts;
  return reply;
}

}  // namespace

Response run(Daemon& daemon, write_ops::ForgetRule op, std::int64_t now_ms) {
  auto scope = forget::rule_scope(op.kind, op.value);
  if (!scope) return Response::error(std::move(scope.error()));
  auto counts = daemon.store.forget_rule(*scope, now_ms);
  if (!counts) return failed(fmt::format("could not forget {}", op.kind), counts.error());

  forget::rewarm_and_rebuild(daemon, now_ms);
  forget::reconcile(daemon,
                    {"could not reconcile receipts after rule Forget", "could not reconcile packages after rule Forget"});

  auto reply = with_counts<Response::RuleForget>(*counts);
  reply.rule_kind = std::move(op.kind);
  reply.value = std::move(scope->value);
  reply.applied = true;
  return reply;
}

Response run(Daemon& daemon, write_ops::ForgetApp op, std::int64_t now_ms) {
  const auto scope = forget::app_scope(op.bundle_id);
  if (!scope) return Response::error(scope.error());
  auto counts = daemon.store.forget_rule(*scope, now_ms);
  if (!counts) return failed("could not forget this application's data", counts.error());

  forget::rewarm_and_rebuild(daemon, now_ms);
  forget::reconcile(daemon,
                    {"could not reconcile receipts after app Forget", "could not reconcile packages after app Forget"});

  auto reply = with_counts<Response::AppForgot>(*counts);
  reply.bundle_id = std::move(op.bundle_id);
  return reply;
}

Response run(Daemon& daemon, write_ops::ForgetEntity op, std::int64_t now_ms) {
  auto counts = daemon.store.forget_entity(vesk_types::NodeId{op.node_id}, now_ms);
  if (!counts) return failed("could not forget this entity", counts.error());

  forget::rewarm_and_rebuild(daemon, now_ms);
  forget::reconcile(daemon, {"could not reconcile receipts after Forget", "could not reconcile packages after Forget"});

  return Response::ok(fmt::format("{} frame(s), {} conversation line(s), {} entit(ies) forgotten", counts->frames,
                                  counts->messages, counts->nodes_deleted));
}

Response run(Daemon& daemon, write_ops::ForgetSession op, std::int64_t now_ms) {
  const auto session = daemon.store.agent_session_id(op.agent, op.external_id);
  if (!session || !*session) return Response::error("no such session");
  auto counts = daemon.store.forget_session(**session, now_ms);
  if (!counts) return failed("could not forget the session", counts.error());

  forget::refresh_and_rebuild(daemon, counts->touched_nodes, now_ms);
  forget::reconcile(daemon, {"could not reconcile receipts after session Forget",
                             "could not reconcile packages after session Forget"});

  return Response::ok(fmt::format("{} message(s), {} node(s) removed, {} kept", counts->messages,
                                  counts->nodes_deleted, counts->nodes_kept));
}

Response run(Daemon& daemon, write_ops::DeleteExpiredPixels, std::int64_t now_ms) {
  auto outcome = daemon.store.gc_retention(now_ms - kPixelRetentionMs, now_ms);
  if (!outcome) return failed("could not delete expired pixels", outcome.error());
  return Response::ExpiredPixelsDeleted{.frames = outcome->frames,
                                        .bytes_freed = static_cast<std::int64_t>(outcome->bytes_freed)};
}

}  // namespace vesk_daemon::writes
