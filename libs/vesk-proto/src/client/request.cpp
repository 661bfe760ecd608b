// The one-shot client: one connection, one request line, one reply line.

#include <sys/socket.h>
#include <sys/time.h>

#include <cerrno>
#include <limits>
#include <string>

#include "vesk_base/try.h"
#include "vesk_base/unicode.h"
#include "vesk_base/unique_fd.h"
#include "vesk_proto/client.h"
#include "vesk_proto/wire/line_reader.h"
#include "vesk_proto/wire/send_all.h"
#include "vesk_proto/wire/socket_address.h"

namespace vesk_server {
namespace {

using vesk_base::UniqueFd;

// Whole seconds and microseconds; never zero, which the socket would take as "no time-out".
timeval to_timeval(std::chrono::nanoseconds timeout) {
  const auto count = timeout.count();
  timeval tv{};
  tv.tv_sec = static_cast<time_t>(count / 1'000'000'000);
  tv.tv_usec = static_cast<suseconds_t>((count % 1'000'000'000) / 1000);
  if (tv.tv_sec == 0 && tv.tv_usec == 0) tv.tv_usec = 1;
  return tv;
}

// The daemon closed its end: it may have said why before it did.
bool closed_by_peer(const TransportError& error) {
  return error.code == std::errc::broken_pipe || error.code == std::errc::connection_reset;
}

TransportResult<void> set_timeouts(int fd, std::chrono::nanoseconds timeout) {
  const timeval tv = to_timeval(timeout);
  if (::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv) != 0 ||
      ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv) != 0)
    return std::unexpected(TransportError::from_errno(errno));
  return {};
}

}  // namespace

TransportResult<proto::Response> request(const std::filesystem::path& path, const proto::Request& request,
                                         std::chrono::nanoseconds timeout) {
  return vesk_server::request(path, request, timeout, nullptr);
}

TransportResult<proto::Response> request(const std::filesystem::path& path, const proto::Request& request,
                                         std::chrono::nanoseconds timeout,
                                         const std::function<bool(int socket_fd)>& accept_peer) {
  if (timeout <= std::chrono::nanoseconds::zero())
    return std::unexpected(TransportError::of(TransportError::Kind::invalid_input, "cannot set a 0 duration timeout"));
  const sockaddr_un addr = VESK_TRY(detail::socket_address(path));

  UniqueFd socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!socket) return std::unexpected(TransportError::from_errno(errno));
  // Set before connecting: on a Unix-domain socket the send time-out also bounds the wait for a
  // place in a full listen queue.
  VESK_TRY(set_timeouts(socket.get(), timeout));
  while (::connect(socket.get(), reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) {
    if (errno != EINTR) return std::unexpected(TransportError::from_errno(errno));
  }
  if (accept_peer && !accept_peer(socket.get())) return std::unexpected(TransportError::from_errno(EPERM));

  std::string line;
  line.reserve(128);
  request.serialize(line);
  line.push_back('\n');
  // A daemon that turns a connection away (too many at once) answers with an error and closes:
  // that reply, when it came, says more than the broken pipe.
  auto sent = detail::send_all(socket.get(), line);
  if (!sent && !closed_by_peer(sent.error())) return std::unexpected(std::move(sent.error()));

  detail::LineReader reader(socket.get(), proto::kMaxResponseBytes);
  auto read = reader.read_line();
  if (!sent && read.outcome != detail::LineReader::Outcome::line) return std::unexpected(std::move(sent.error()));
  switch (read.outcome) {
    case detail::LineReader::Outcome::failed:
      return std::unexpected(TransportError::from_errno(read.error));
    case detail::LineReader::Outcome::timed_out:  // only with a deadline, which the socket's time-out replaces
      return std::unexpected(TransportError::from_errno(ETIMEDOUT));
    case detail::LineReader::Outcome::too_long:
      return std::unexpected(TransportError::of(TransportError::Kind::invalid_data, "reply line too long"));
    case detail::LineReader::Outcome::end:
    case detail::LineReader::Outcome::line:
      break;
  }
  if (!vesk_base::unicode::is_valid_utf8(read.line))
    return std::unexpected(TransportError::of(TransportError::Kind::invalid_data, "stream did not contain valid UTF-8"));

  auto reply = proto::Response::deserialize(read.line);
  if (!reply) {
    const auto kind = reply.error().category == proto::ReadCategory::end_of_input ? TransportError::Kind::unexpected_eof
                                                                                   : TransportError::Kind::invalid_data;
    return std::unexpected(TransportError::of(kind, reply.error().text()));
  }
  return std::move(*reply);
}

}  // namespace vesk_server
