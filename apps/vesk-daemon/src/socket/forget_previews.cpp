// What a forget would remove, counted on the serving connection before anything is changed. The
// inputs are refused with the same texts as the forgets themselves.
#include <fmt/format.h>

#include "socket/socket_answerer.h"
#include "vesk_proto/replies_privacy.h"
#include "vesk_store/forget/counts.h"
#include "vesk_store/redact/rule_scope.h"
#include "writes/forget/forget_scopes.h"

namespace vesk_daemon::socket {

Response SocketAnswerer::rule_forget(const Request::ForgetRulePreview& request) {
  auto scope = writes::forget::rule_scope(request.kind, request.value);
  if (!scope) return Response::error(std::move(scope.error()));
  auto store = serving_store.lock();
  if (!store) return Response::error("store unavailable");
  auto counts = (*store)->forget_rule_preview(*scope);
  if (!counts) {
    return Response::error(
        fmt::format("could not forget {} {}: {}", request.kind, scope->value, counts.error().message()));
  }
  Response::RuleForget reply;
  static_cast<vesk_types::forget::ForgetRuleCounts&>(reply) = *counts;
  reply.rule_kind = request.kind;
  reply.value = std::move(scope->value);
  reply.applied = false;
  return Response(std::move(reply));
}

Response SocketAnswerer::forget_app_preview(const Request::ForgetAppPreview& request) {
  const auto scope = writes::forget::app_scope(request.bundle_id);
  if (!scope) return Response::error(scope.error());
  auto store = serving_store.lock();
  if (!store) return Response::error("store unavailable");
  auto counts = (*store)->forget_rule_preview(*scope);
  if (!counts) return Response::error("could not compute the app cascade: " + counts.error().message());
  Response::AppForgetPreview reply;
  static_cast<vesk_types::forget::ForgetRuleCounts&>(reply) = *counts;
  reply.bundle_id = request.bundle_id;
  return Response(std::move(reply));
}

Response SocketAnswerer::forget_entity_preview(const Request::ForgetEntityPreview& request) {
  auto store = serving_store.lock();
  if (!store) return Response::error("store unavailable");
  auto counts = (*store)->forget_entity_preview(vesk_types::NodeId{request.node_id});
  if (!counts) return Response::error("could not compute the cascade: " + counts.error().message());
  Response::ForgetEntityPreview reply;
  static_cast<vesk_types::forget::ForgetEntityCounts&>(reply) = *counts;
  reply.node_id = request.node_id;
  return Response(std::move(reply));
}

}  // namespace vesk_daemon::socket
