// Owner-only permissions of the socket file, set and verified.

#include "vesk_server/perms.h"

#include <sys/stat.h>

#include <cerrno>

#include <fmt/format.h>

namespace vesk_server::perms {

TransportResult<void> refuse_unless_owner_only(unsigned permission_bits) {
  if ((permission_bits & 077) == 0) return {};
  return std::unexpected(TransportError{
      TransportError::Kind::os, std::errc::operation_not_permitted,
      fmt::format("control socket is {:o}, not 0600 — refusing to serve", permission_bits)});
}

TransportResult<void> narrow_socket_to_0600(const std::filesystem::path& path) {
  while (::chmod(path.c_str(), 0600) != 0) {
    if (errno != EINTR) return std::unexpected(TransportError::from_errno(errno));
  }
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return std::unexpected(TransportError::from_errno(errno));
  return refuse_unless_owner_only(static_cast<unsigned>(st.st_mode) & 0777);
}

}  // namespace vesk_server::perms
