// One fresh connection per tool call, with the bridge's 5-second time-out.
#include "vesk_mcp/socket_backend.h"

#include <chrono>

#include "vesk_proto/client.h"

namespace vesk_mcp {

vesk_server::TransportResult<vesk_server::proto::Response> SocketBackend::ask(vesk_server::proto::Request request) {
  return vesk_server::request(path, request, std::chrono::seconds(5));
}

}  // namespace vesk_mcp
