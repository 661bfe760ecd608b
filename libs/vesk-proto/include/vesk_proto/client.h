#pragma once
// The one-shot client: one connection, one request, one reply.

#include <chrono>
#include <filesystem>
#include <functional>

#include "vesk_proto/request.h"
#include "vesk_proto/response.h"
#include "vesk_proto/transport_error.h"

namespace vesk_server {

// Connects to the socket at `path`, sends `request` as one line and reads one reply line. The
// time-out bounds the connect and each send and receive on its own; it must not be zero
// ("cannot set a 0 duration timeout"). An error reply is a reply, not a failure; so is the one a
// busy daemon sends before it closes a connection it turns away, even when the request could no
// longer be sent. A connection the daemon closes without replying is an unexpected_eof failure.
TransportResult<proto::Response> request(const std::filesystem::path& path, const proto::Request& request,
                                         std::chrono::nanoseconds timeout);

// The same, sending only once `accept_peer` accepted the connected socket (for instance by its
// owner): a refused peer is an os failure with EPERM and nothing is sent.
TransportResult<proto::Response> request(const std::filesystem::path& path, const proto::Request& request,
                                         std::chrono::nanoseconds timeout,
                                         const std::function<bool(int socket_fd)>& accept_peer);

}  // namespace vesk_server
