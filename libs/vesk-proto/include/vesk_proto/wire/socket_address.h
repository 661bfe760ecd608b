#pragma once
// The address of a Unix-domain socket path, with the limits every program of the system shares.

#include <sys/un.h>

#include <filesystem>

#include "vesk_proto/transport_error.h"

namespace vesk_server::detail {

// The socket path must fit in 104 bytes with its terminating NUL on every platform the
// application runs on, so a path that Linux alone would take is still refused.
inline constexpr std::size_t kMaxSocketPathBytes = 103;

TransportResult<sockaddr_un> socket_address(const std::filesystem::path& path);

}  // namespace vesk_server::detail
