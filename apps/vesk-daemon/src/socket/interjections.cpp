// Semantic interjections and the signals they learn from.
#include "socket/socket_answerer.h"

namespace vesk_daemon::socket {

Response SocketAnswerer::next_semantic_interjection(Request::NextSemanticInterjection) { return not_served("next_semantic_interjection"); }
Response SocketAnswerer::interjection_signals(const Request::InterjectionSignals&) { return not_served("interjection_signals"); }

}  // namespace vesk_daemon::socket
