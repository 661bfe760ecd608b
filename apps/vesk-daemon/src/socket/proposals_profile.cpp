// Merge proposals waiting for the user, and the stored profile.
#include "socket/socket_answerer.h"

namespace vesk_daemon::socket {

Response SocketAnswerer::proposals(const Request::Proposals&) { return not_served("proposals"); }
Response SocketAnswerer::profile() { return not_served("profile"); }

}  // namespace vesk_daemon::socket
