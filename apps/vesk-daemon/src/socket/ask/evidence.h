// The local half of a question under the serving store's lock: routing on the plan's tool,
// preparing privacy-filtered evidence with its capture times and the corrections that concern it,
// or the reply that ends the question on the machine.
#pragma once

#include <cstdint>
#include <string_view>
#include <variant>
#include <vector>

#include "vesk_answer/planner/plan.h"
#include "vesk_answer/records.h"
#include "vesk_daemon/shared_state.h"
#include "vesk_graph/question/prepared.h"
#include "vesk_proto/response.h"

namespace vesk_store {
class StoreReader;
}

namespace vesk_daemon::socket::ask {

inline constexpr std::string_view kPreparationFailed = "could not prepare context; nothing was sent";
inline constexpr std::string_view kAppActivityUnreadable = "Could not read recorded app activity.";

// What may be sent to the answerer: at least one snippet.
struct Evidence {
  vesk_graph::ask::Prepared prepared;
  std::vector<std::int64_t> captured_at_ms;  // parallel to the snippets; 0 when unreadable
  std::vector<vesk_answer::Correction> corrections;
};

// The evidence for the plan, or the reply that answers the question without a model.
std::variant<Evidence, vesk_server::proto::Response> gather(vesk_store::StoreReader& store, SharedState& shared,
                                                            const vesk_answer::planner::Plan& plan,
                                                            std::string_view question, std::int64_t now_ms);

}  // namespace vesk_daemon::socket::ask
