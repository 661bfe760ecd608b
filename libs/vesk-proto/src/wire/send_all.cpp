/*
 * Writes a whole buffer to a socket, either by blocking until every byte is sent or within a time
 * limit. The timed form uses nonblocking sends and polls for writability whenever the socket is
 * full. Both forms pass MSG_NOSIGNAL, so a closed peer shows up as an EPIPE error rather than a
 * SIGPIPE. Both retry on EINTR, and both treat a send that moves zero bytes as a broken pipe.
 */
#include "vesk_proto/wire/send_all.h"

#include <poll.h>
#include <sys/socket.h>

#include <cerrno>

namespace vesk_server::detail {
namespace {

TransportError wrote_zero() {
  return TransportError::from_errno(EPIPE, "failed to write whole buffer");
}

}  // namespace

TransportResult<void> send_all(int fd, std::string_view data) {
  while (!data.empty()) {
    const ssize_t n = ::send(fd, data.data(), data.size(), MSG_NOSIGNAL);
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(TransportError::from_errno(errno));
    }
    if (n == 0) return std::unexpected(wrote_zero());
    data.remove_prefix(static_cast<std::size_t>(n));
  }
  return {};
}

// The deadline is fixed once, so `limit` bounds the whole message and not each chunk. poll's own
// result only matters on error; the next send decides whether progress was made. Once no time is
// left, the call fails with ETIMEDOUT and the context "sending a reply".
TransportResult<void> send_all_within(int fd, std::string_view data, std::chrono::milliseconds limit) {
  using Clock = std::chrono::steady_clock;
  const auto deadline = Clock::now() + limit;
  while (!data.empty()) {
    const ssize_t n = ::send(fd, data.data(), data.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n > 0) {
      data.remove_prefix(static_cast<std::size_t>(n));
      continue;
    }
    if (n == 0) return std::unexpected(wrote_zero());
    if (errno == EINTR) continue;
    if (errno != EAGAIN && errno != EWOULDBLOCK) return std::unexpected(TransportError::from_errno(errno));
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) return std::unexpected(TransportError::from_errno(ETIMEDOUT, "sending a reply"));
    pollfd waiting{fd, POLLOUT, 0};
    if (::poll(&waiting, 1, static_cast<int>(left.count())) < 0 && errno != EINTR)
      return std::unexpected(TransportError::from_errno(errno));
  }
  return {};
}

}  // namespace vesk_server::detail
