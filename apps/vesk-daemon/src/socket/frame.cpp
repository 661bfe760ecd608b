// One stored frame with its text.
#include "socket/socket_answerer.h"

namespace vesk_daemon::socket {

Response SocketAnswerer::frame(const Request::Frame&) { return not_served("frame"); }

}  // namespace vesk_daemon::socket
