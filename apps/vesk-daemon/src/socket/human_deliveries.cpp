// Deliveries to the user, their outcomes and the learned policy. Each writes the delivery
// database directly under its lock and sends the main database's side to the main loop without
// waiting.
#include <fmt/format.h>

#include "socket/interjections/human_package.h"
#include "socket/interjections/receipt_reasons.h"
#include "socket/socket_answerer.h"
#include "vesk_daemon/clock.h"
#include "vesk_daemon/delivery_policy.h"
#include "vesk_daemon/package_ids.h"
#include "vesk_proto/replies_delivery.h"
#include "vesk_types/delivery_codes.h"

namespace vesk_daemon::socket {
namespace {

using vesk_types::delivery::ReceiptRoute;

constexpr std::string_view kEngineUnavailable = "context package store unavailable";

}  // namespace

Response SocketAnswerer::record_human_delivery(Request::RecordHumanDelivery request) {
  const std::int64_t now = now_ms();
  const std::int64_t reason = receipt_reason::of_text(request.reason);
  const std::int64_t node = request.node_id;
  auto manifest = human_manifest(human_search_scope_hash(), {}, now);
  manifest.node_ids = {node};
  PackageItemIds ids;
  ids.node_ids = manifest.node_ids;
  manifest.package_id = context_package_id_from_ids(manifest.scope_key_hash, ids, {});
  manifest.features.push_back({.item_kind = "node", .open_id = node, .score_millis = request.relevance_millis});

  write_ops::EstablishWorkScope scope;
  scope.stable_key = manifest.scope_key_hash;
  scope.actor = write_ops::ScopeActor::user;
  submit_detached(std::move(scope));

  auto engine = shared->engine.lock();
  if (!engine) return Response::error(std::string(kEngineUnavailable));
  auto version = policy_version(**engine);
  if (!version) return Response::error("could not read the delivery policy: " + version.error().message());
  if (request.route == "human") {
    manifest.policy_version = std::move(*version);
    if (auto filed = file_for_human(**engine, manifest, {}, now); !filed) {
      return Response::error("could not persist the delivery: " + filed.error().message());
    }
    return Response(Response::HumanDelivery{std::move(manifest.package_id)});
  }
  // A plain node's receipt is kept under its negated identifier, apart from the transitions.
  if (auto recorded = (*engine)->record({-node, ReceiptRoute::held, reason, now, std::nullopt}); !recorded) {
    return Response::error("could not record the decision: " + recorded.error().message());
  }
  return Response(Response::HumanDelivery{});
}

Response SocketAnswerer::record_human_outcome(Request::RecordHumanOutcome request) {
  std::vector<std::int64_t> transitions;
  {
    auto engine = shared->engine.lock();
    if (!engine) return Response::error(std::string(kEngineUnavailable));
    auto inspected = (*engine)->inspect_package(request.package_id);
    if (!inspected) return Response::error("could not read the context package: " + inspected.error().message());
    if (!*inspected) return Response::error("no such delivered context package");
    transitions = std::move((*inspected)->transition_ids);
    if (request.outcome == "shown") {
      const std::int64_t now = now_ms();
      for (const std::int64_t transition : transitions) {
        auto upgraded = (*engine)->upgrade_receipt(transition, ReceiptRoute::offered, ReceiptRoute::delivered_human,
                                                   receipt_reason::kInterruptedHuman, now);
        if (!upgraded) return Response::error("could not confirm the interruption: " + upgraded.error().message());
      }
    }
  }
  const auto queue = [&](std::optional<std::int64_t> transition) {
    submit_detached(write_ops::RecordDeliveryOutcome{transition, request.package_id, request.outcome});
  };
  if (transitions.empty()) queue(std::nullopt);
  for (const std::int64_t transition : transitions) queue(transition);
  return Response::ok(std::move(request.outcome));
}

Response SocketAnswerer::policy_status() {
  auto engine = shared->engine.lock();
  if (!engine) return Response::error(std::string(kEngineUnavailable));
  auto version = policy_version(**engine);
  auto params = (*engine)->policy_params();
  if (!version) return Response::error("could not read the delivery policy: " + version.error().message());
  if (!params) return Response::error("could not read the delivery policy: " + params.error().message());
  Response::PolicyStatus reply;
  reply.policy_version = std::move(*version);
  for (auto& param : *params) {
    reply.params.emplace_back(std::move(param.key), param.value, param.set_at_ms, std::move(param.source));
  }
  return Response(std::move(reply));
}

Response SocketAnswerer::reset_learned_policy() {
  auto engine = shared->engine.lock();
  if (!engine) return Response::error(std::string(kEngineUnavailable));
  auto cleared = (*engine)->reset_policy();
  if (!cleared) return Response::error("could not clear the delivery policy: " + cleared.error().message());
  return Response::ok(fmt::format("{} learned parameter(s) cleared", *cleared));
}

}  // namespace vesk_daemon::socket
