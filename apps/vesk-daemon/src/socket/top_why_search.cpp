// What matters now, why a node is there, and search.
#include "socket/socket_answerer.h"

namespace vesk_daemon::socket {

Response SocketAnswerer::top(const Request::Top&) { return not_served("top"); }
Response SocketAnswerer::why(const Request::Why&) { return not_served("why"); }
Response SocketAnswerer::search(const Request::Search&) { return not_served("search"); }

}  // namespace vesk_daemon::socket
