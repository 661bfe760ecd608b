// Dispatch: every request to the method that answers it; writes to the main loop unchanged.
#include <fmt/format.h>

#include "socket/socket_answerer.h"

namespace vesk_daemon::socket {

SocketAnswerer::SocketAnswerer(SocketAnswererParts parts)
    : serving_store(std::move(parts.serving)),
      write_queue(std::move(parts.writes)),
      shared(std::move(parts.shared)),
      write_wait(parts.write_wait) {}

Response SocketAnswerer::not_served(std::string_view op) {
  return Response::error(fmt::format("{} is not served by this daemon yet", op));
}

Response SocketAnswerer::handle(Request request) {
  return std::visit(
      [&]<class T>(T&& op) -> Response {
        using Op = std::remove_cvref_t<T>;
        if constexpr (is_request_write<Op>) {
          return submit(WriteOp{std::forward<T>(op)});
        } else if constexpr (std::is_same_v<Op, Request::Hello>) {
          return Response::error("hello is answered by the socket, not the graph");
        } else if constexpr (std::is_same_v<Op, Request::Watch>) {
          return Response::error("watch is a stream, not a request");
        } else if constexpr (std::is_same_v<Op, Request::Top>) {
          return top(op);
        } else if constexpr (std::is_same_v<Op, Request::Why>) {
          return why(op);
        } else if constexpr (std::is_same_v<Op, Request::Search>) {
          return search(op);
        } else if constexpr (std::is_same_v<Op, Request::RouteDelivery>) {
          return route_delivery(op);
        } else if constexpr (std::is_same_v<Op, Request::NextSemanticInterjection>) {
          return next_semantic_interjection(std::forward<T>(op));
        } else if constexpr (std::is_same_v<Op, Request::Frame>) {
          return frame(op);
        } else if constexpr (std::is_same_v<Op, Request::Ask>) {
          return ask(std::forward<T>(op));
        } else if constexpr (std::is_same_v<Op, Request::Status>) {
          return status();
        } else if constexpr (std::is_same_v<Op, Request::ForgetAppPreview>) {
          return forget_app_preview(op);
        } else if constexpr (std::is_same_v<Op, Request::ForgetRulePreview>) {
          return rule_forget(op);
        } else if constexpr (std::is_same_v<Op, Request::AppBlocks>) {
          return app_blocks();
        } else if constexpr (std::is_same_v<Op, Request::WebsiteBlocks>) {
          return website_blocks();
        } else if constexpr (std::is_same_v<Op, Request::WindowTitleBlocks>) {
          return window_title_blocks();
        } else if constexpr (std::is_same_v<Op, Request::InterjectionSignals>) {
          return interjection_signals(op);
        } else if constexpr (std::is_same_v<Op, Request::Proposals>) {
          return proposals(op);
        } else if constexpr (std::is_same_v<Op, Request::Relations>) {
          return relations(op);
        } else if constexpr (std::is_same_v<Op, Request::RelationEvidence>) {
          return relation_evidence(op);
        } else if constexpr (std::is_same_v<Op, Request::ForgetEntityPreview>) {
          return forget_entity_preview(op);
        } else if constexpr (std::is_same_v<Op, Request::Connections>) {
          return connections();
        } else if constexpr (std::is_same_v<Op, Request::Profile>) {
          return profile();
        } else if constexpr (std::is_same_v<Op, Request::Inject>) {
          return inject(std::forward<T>(op));
        } else if constexpr (std::is_same_v<Op, Request::InspectContextPackage>) {
          return inspect_context_package(op);
        } else if constexpr (std::is_same_v<Op, Request::RecentDeliveries>) {
          return recent_deliveries(op);
        } else if constexpr (std::is_same_v<Op, Request::AckInjection>) {
          return ack_injection(std::forward<T>(op));
        } else if constexpr (std::is_same_v<Op, Request::RecordHumanOutcome>) {
          return record_human_outcome(std::forward<T>(op));
        } else if constexpr (std::is_same_v<Op, Request::RecordHumanDelivery>) {
          return record_human_delivery(std::forward<T>(op));
        } else if constexpr (std::is_same_v<Op, Request::PolicyStatus>) {
          return policy_status();
        } else if constexpr (std::is_same_v<Op, Request::ResetLearnedPolicy>) {
          return reset_learned_policy();
        } else {
          static_assert(sizeof(Op) == 0, "a request without an answer");
        }
      },
      std::move(request.op));
}

}  // namespace vesk_daemon::socket

namespace vesk_daemon::socket {

std::shared_ptr<vesk_server::Answerer> make_socket_answerer(SocketAnswererParts parts) {
  return std::make_shared<SocketAnswerer>(std::move(parts));
}

}  // namespace vesk_daemon::socket
