#pragma once
// Owner-only permissions for the control socket file.

#include <filesystem>

#include "vesk_proto/transport_error.h"

namespace vesk_server::perms {

// Sets the socket file to 0600 and verifies that no group or other bit survived (a file system
// may ignore the change): "control socket is {mode}, not 0600 — refusing to serve".
TransportResult<void> narrow_socket_to_0600(const std::filesystem::path& path);

// The check itself, on the permission bits that were found.
TransportResult<void> refuse_unless_owner_only(unsigned permission_bits);

}  // namespace vesk_server::perms
