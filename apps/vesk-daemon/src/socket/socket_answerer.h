// The daemon's request handler: reads answered on the connection thread from its own serving
// connection and the shared state; writes sent to the main loop through the write queue.
#pragma once

#include <chrono>
#include <memory>
#include <mutex>
#include <optional>

#include "vesk_base/guarded.h"
#include "vesk_daemon/context/issued_packages.h"
#include "vesk_daemon/shared_state.h"
#include "vesk_daemon/socket_answerer.h"
#include "vesk_daemon/write_job.h"
#include "vesk_server/answerer.h"
#include "vesk_proto/request.h"
#include "vesk_proto/response.h"
#include "vesk_store/store.h"

namespace vesk_daemon::socket {

using vesk_server::proto::Request;
using vesk_server::proto::Response;

// Each group of methods lives in the file named beside it.
class SocketAnswerer final : public vesk_server::Answerer {
 public:
  explicit SocketAnswerer(SocketAnswererParts parts);

  // dispatch.cpp
  Response handle(Request request) override;
  // watch.cpp
  std::optional<Response> watch(vesk_server::ReplySender sender) override;

  // submit.cpp: queue a write and wait for the main loop's reply, or queue it and go on.
  Response submit(WriteOp op);
  void submit_detached(WriteOp op);

  // delivery_decision.cpp
  Response route_delivery(const Request::RouteDelivery& request);
  // exclusion_lists.cpp
  Response app_blocks();
  Response website_blocks();
  Response window_title_blocks();
  // delivered_packages.cpp
  Response inspect_context_package(const Request::InspectContextPackage& request);
  Response recent_deliveries(const Request::RecentDeliveries& request);

  // context_requests.cpp
  Response inject(Request::Inject request);
  Response ack_injection(Request::AckInjection request);
  // top_why_search.cpp
  Response top(const Request::Top& request);
  Response why(const Request::Why& request);
  Response search(const Request::Search& request);
  // status.cpp
  Response status();
  // frame.cpp
  Response frame(const Request::Frame& request);
  // forget_previews.cpp
  Response forget_app_preview(const Request::ForgetAppPreview& request);
  Response rule_forget(const Request::ForgetRulePreview& request);
  Response forget_entity_preview(const Request::ForgetEntityPreview& request);
  // relations.cpp
  Response relations(const Request::Relations& request);
  Response relation_evidence(const Request::RelationEvidence& request);
  // proposals_profile.cpp
  Response proposals(const Request::Proposals& request);
  Response profile();
  // connections.cpp
  Response connections();
  // ask.cpp
  Response ask(Request::Ask request);
  // interjections.cpp
  Response next_semantic_interjection(Request::NextSemanticInterjection request);
  Response interjection_signals(const Request::InterjectionSignals& request);
  // human_deliveries.cpp
  Response record_human_outcome(Request::RecordHumanOutcome request);
  Response record_human_delivery(Request::RecordHumanDelivery request);
  Response policy_status();
  Response reset_learned_policy();

  // The reply to a request whose answer this daemon does not build yet.
  static Response not_served(std::string_view op);

  // ---- fields ----
  // The handler's own reading connection to the main database, never the writer.
  vesk_base::Guarded<vesk_store::StoreReader> serving_store;
  // The write queue's sending end, held only while sending.
  vesk_base::Guarded<WriteSender> write_queue;
  // Guards no data: one agent-context request at a time reads a context, queues its package and
  // accounts its time.
  std::mutex inject_gate;
  // Everything the main loop shares with the handler (delivery database, rules, ranking cache,
  // contexts, flags, counters, watchers, pending scopes).
  std::shared_ptr<SharedState> shared;
  // How long a write request waits for the main loop.
  std::chrono::milliseconds write_wait;

  // ---- agent-context requests (context_requests.cpp) ----
  // The packages handed to agents and not yet acknowledged: only these may be acknowledged.
  vesk_base::Guarded<IssuedPackages> issued_packages;
};

}  // namespace vesk_daemon::socket
