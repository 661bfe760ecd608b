// The coding agents connected to this memory.
#include "socket/socket_answerer.h"

namespace vesk_daemon::socket {

Response SocketAnswerer::connections() { return not_served("connections"); }

}  // namespace vesk_daemon::socket
