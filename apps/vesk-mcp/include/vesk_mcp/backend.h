#pragma once
// The bridge's view of the daemon: one control request in, one control response (or the
// transport's failure) out.

#include "vesk_proto/request.h"
#include "vesk_proto/response.h"
#include "vesk_proto/transport_error.h"

namespace vesk_mcp {

class Backend {
 public:
  virtual ~Backend() = default;
  // Consumes the request; an `error` reply is a reply, not a failure.
  virtual vesk_server::TransportResult<vesk_server::proto::Response> ask(vesk_server::proto::Request request) = 0;
};

}  // namespace vesk_mcp
