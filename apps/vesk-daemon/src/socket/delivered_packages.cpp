// The delivery ledger's reads: one delivered package whole, and the newest deliveries.
#include "socket/socket_answerer.h"
#include "vesk_base/log.h"
#include "vesk_engine_store/package.h"
#include "vesk_store/profiles/delivery_outcome.h"

namespace vesk_daemon::socket {
namespace {

// The outcomes recorded for a package; none when they cannot be read, which still lets the
// package itself be shown.
std::vector<vesk_store::delivery::DeliveryOutcome> outcomes_of(vesk_base::Guarded<vesk_store::StoreReader>& serving,
                                                               std::string_view package_id) {
  auto store = serving.lock();
  if (!store) return {};
  auto outcomes = (*store)->delivery_outcomes_for_package(package_id);
  if (!outcomes) {
    vesk_base::log::warn("could not read delivery outcomes", {{"error", outcomes.error().message()}});
    return {};
  }
  return std::move(*outcomes);
}

}  // namespace

Response SocketAnswerer::inspect_context_package(const Request::InspectContextPackage& request) {
  auto outcomes = outcomes_of(serving_store, request.package_id);
  auto engine = shared->engine.lock();
  if (!engine) return Response::error("context package store unavailable");
  auto inspected = (*engine)->inspect_package(request.package_id);
  if (!inspected) return Response::error("could not inspect context package: " + inspected.error().message());
  if (!*inspected) return Response::error("no such delivered context package");
  auto& found = **inspected;
  Response::ContextPackage reply;
  reply.package_id = std::move(found.package_id);
  reply.scope_key_hash = std::move(found.scope_key_hash);
  reply.compiler_version = std::move(found.compiler_version);
  reply.policy_version = std::move(found.policy_version);
  reply.created_at_ms = found.created_at_ms;
  reply.expires_at_ms = found.expires_at_ms;
  reply.token_cost = found.token_cost;
  reply.node_ids = std::move(found.node_ids);
  reply.state_ids = std::move(found.state_ids);
  reply.frame_ids = std::move(found.frame_ids);
  reply.message_ids = std::move(found.message_ids);
  reply.sighting_ids = std::move(found.sighting_ids);
  reply.contradiction_ids = std::move(found.contradiction_ids);
  reply.transition_ids = std::move(found.transition_ids);
  for (auto& omission : found.omissions) reply.omissions.emplace_back(std::move(omission.reason), omission.count);
  for (auto& delivery : found.deliveries) {
    reply.deliveries.emplace_back(std::move(delivery.destination), delivery.route_reason, delivery.delivered_at_ms);
  }
  for (auto& outcome : outcomes) {
    reply.outcomes.emplace_back(std::move(outcome.destination), std::move(outcome.outcome), outcome.observed_at_ms);
  }
  for (const auto& receipt : found.receipts) {
    reply.receipts.emplace_back(receipt.route, receipt.reason_code, receipt.decided_at_ms);
  }
  return Response(std::move(reply));
}

Response SocketAnswerer::recent_deliveries(const Request::RecentDeliveries& request) {
  constexpr std::size_t kDefaultLimit = 20;
  const std::size_t limit = request.limit == 0 ? kDefaultLimit : static_cast<std::size_t>(request.limit);
  auto engine = shared->engine.lock();
  if (!engine) return Response::error("the delivery record is unavailable");
  auto deliveries = (*engine)->recent_deliveries(limit);
  if (!deliveries) return Response::error("could not read deliveries: " + deliveries.error().message());
  Response::RecentDeliveries reply;
  reply.deliveries.reserve(deliveries->size());
  for (auto& row : *deliveries) {
    reply.deliveries.emplace_back(std::move(row.package_id), std::move(row.destination), row.delivered_at_ms,
                                  row.route_reason, row.token_cost, row.item_count, row.omitted_count);
  }
  return Response(std::move(reply));
}

}  // namespace vesk_daemon::socket
