// The peer's credentials from SO_PEERCRED.
#include <sys/socket.h>

#include <cerrno>
#include <system_error>

#include "vesk_platform/peer.h"

namespace vesk_platform::peer {

std::expected<Credentials, vesk_base::IoError> credentials(int socket_fd) {
  struct ucred cred {};
  socklen_t len = sizeof cred;
  // SO_PEERCRED reports the peer's ids as they were when it connected; a descriptor that is not a
  // socket fails here, and its errno is passed on.
  if (::getsockopt(socket_fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0)
    return std::unexpected(vesk_base::IoError::from_errno(errno));
  // Only a full struct counts; a shorter answer would leave fields unfilled.
  if (len != sizeof cred)
    return std::unexpected(vesk_base::IoError{std::errc::protocol_error, "short peer credentials"});
  return Credentials{cred.uid, cred.gid, cred.pid};
}

}  // namespace vesk_platform::peer
