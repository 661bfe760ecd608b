// Agent-context requests: serving the current context and acknowledging packages.
#include "socket/socket_answerer.h"

namespace vesk_daemon::socket {

Response SocketAnswerer::inject(Request::Inject) { return not_served("inject"); }
Response SocketAnswerer::ack_injection(Request::AckInjection) { return not_served("ack_injection"); }

}  // namespace vesk_daemon::socket
