// The status report.
#include "socket/socket_answerer.h"

namespace vesk_daemon::socket {

Response SocketAnswerer::status() { return not_served("status"); }

}  // namespace vesk_daemon::socket
