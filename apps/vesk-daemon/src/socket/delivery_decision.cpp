// Routing a delivery: the graph's one rule applied to the request's inputs; nothing stored.
#include "socket/socket_answerer.h"
#include "vesk_graph/delivery.h"

namespace vesk_daemon::socket {

Response SocketAnswerer::route_delivery(const Request::RouteDelivery& request) {
  namespace delivery = vesk_graph::delivery;
  const auto decision = delivery::decide({
      .relevance = request.relevance_millis / 1000.0,
      .minimum_relevance = request.minimum_relevance_millis / 1000.0,
      .policy_available = request.policy_available,
      .policy_allows = request.policy_allows,
      .fresh = request.fresh,
      .muted = request.muted,
      .cooling_down = request.cooling_down,
      .within_budget = request.within_budget,
      .agent_can_act = request.agent_can_act,
      .requires_human = request.requires_human,
      .interruption_safe = request.interruption_safe,
  });
  return Response::DeliveryDecision{std::string(delivery::route_name(decision.route)),
                                    std::string(delivery::reason_name(decision.reason))};
}

}  // namespace vesk_daemon::socket
