#pragma once
// Sends a whole buffer on a socket. Sends never raise SIGPIPE: a peer that has gone is an error.

#include <chrono>
#include <string_view>

#include "vesk_proto/transport_error.h"

namespace vesk_server::detail {

// Blocking sends, each bounded by the socket's own send time-out, if any.
TransportResult<void> send_all(int fd, std::string_view data);

// The whole buffer must be accepted within `limit`, however slowly the peer reads.
TransportResult<void> send_all_within(int fd, std::string_view data, std::chrono::milliseconds limit);

}  // namespace vesk_server::detail
