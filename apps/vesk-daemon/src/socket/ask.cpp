// Asking a question of the memory.
#include "socket/socket_answerer.h"

namespace vesk_daemon::socket {

Response SocketAnswerer::ask(Request::Ask) { return not_served("ask"); }

}  // namespace vesk_daemon::socket
