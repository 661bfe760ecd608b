// Deliveries to the user, their outcomes and the learned policy.
#include "socket/socket_answerer.h"

namespace vesk_daemon::socket {

Response SocketAnswerer::record_human_outcome(Request::RecordHumanOutcome) { return not_served("record_human_outcome"); }
Response SocketAnswerer::record_human_delivery(Request::RecordHumanDelivery) { return not_served("record_human_delivery"); }
Response SocketAnswerer::policy_status() { return not_served("policy_status"); }
Response SocketAnswerer::reset_learned_policy() { return not_served("reset_learned_policy"); }

}  // namespace vesk_daemon::socket
