// A node's relations and the evidence of one relation.
#include "socket/socket_answerer.h"

namespace vesk_daemon::socket {

Response SocketAnswerer::relations(const Request::Relations&) { return not_served("relations"); }
Response SocketAnswerer::relation_evidence(const Request::RelationEvidence&) { return not_served("relation_evidence"); }

}  // namespace vesk_daemon::socket
