/*
 * Builds a Unix-domain socket address from a filesystem path. Paths containing a NUL byte or
 * longer than kMaxSocketPathBytes are rejected as invalid input. The address is zero-initialised
 * before the path bytes are copied into sun_path.
 */
#include "vesk_proto/wire/socket_address.h"

#include <sys/socket.h>

#include <cstring>

namespace vesk_server::detail {

TransportResult<sockaddr_un> socket_address(const std::filesystem::path& path) {
  const std::string& bytes = path.native();
  if (bytes.find('\0') != std::string::npos)
    return std::unexpected(
        TransportError::of(TransportError::Kind::invalid_input, "paths must not contain interior null bytes"));
  if (bytes.size() > kMaxSocketPathBytes)
    return std::unexpected(
        TransportError::of(TransportError::Kind::invalid_input, "path must be shorter than SUN_LEN"));
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::memcpy(addr.sun_path, bytes.data(), bytes.size());
  return addr;
}

}  // namespace vesk_server::detail
