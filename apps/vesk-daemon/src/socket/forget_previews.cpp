// What a forget would remove, counted before it is done.
#include "socket/socket_answerer.h"

namespace vesk_daemon::socket {

Response SocketAnswerer::forget_app_preview(const Request::ForgetAppPreview&) { return not_served("forget_app_preview"); }
Response SocketAnswerer::rule_forget(const Request::ForgetRulePreview&) { return not_served("forget_rule_preview"); }
Response SocketAnswerer::forget_entity_preview(const Request::ForgetEntityPreview&) { return not_served("forget_entity_preview"); }

}  // namespace vesk_daemon::socket
