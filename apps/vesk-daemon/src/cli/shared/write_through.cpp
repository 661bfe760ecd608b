// Commands' writes: through the running daemon when it answers, else directly under its lock.
#include "vesk_daemon/cli/write_through.h"

#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>

#include "startup/instance_locks.h"
#include "vesk_base/try.h"
#include "vesk_platform/peer.h"
#include "vesk_proto/client.h"
#include "vesk_proto/socket_path.h"

namespace vesk_daemon {

namespace {

// Maps a reply: a transport failure becomes Unreachable, Ok becomes Applied with the daemon's
// state, and Error becomes Refused with its message. Any other response is also Refused, with its
// debug text.
WriteThrough outcome_of(vesk_server::TransportResult<vesk_server::proto::Response> reply) {
  using vesk_server::proto::Response;
  if (!reply) return write_through::Unreachable{};
  if (const auto* ok = reply->get_if<Response::Ok>()) return write_through::Applied{ok->state};
  if (const auto* error = reply->get_if<Response::Error>()) return write_through::Refused{error->message};
  return write_through::Refused{fmt::format("the daemon answered a write with {}", reply->debug())};
}

// The socket's folder only this user can enter and change: nobody else can have put it there.
bool socket_folder_is_own(const std::filesystem::path& socket) {
  struct stat folder {};
  // lstat does not follow a symlink, so a folder reached through a link fails S_ISDIR and is not
  // counted as this user's own.
  if (::lstat(socket.parent_path().c_str(), &folder) != 0 || !S_ISDIR(folder.st_mode)) return false;
  return folder.st_uid == ::getuid() && (folder.st_mode & 077) == 0;
}

// If the peer's credentials cannot be read, the peer counts as not this user.
bool peer_is_own(int socket_fd) {
  auto peer = vesk_platform::peer::credentials(socket_fd);
  return peer && peer->uid == ::getuid();
}

}  // namespace

// Uses the caller's socket and wait as given; outcome_of turns the reply into the result.
WriteThrough write_through_daemon(const std::filesystem::path& socket, const vesk_server::proto::Request& request,
                                  std::chrono::milliseconds wait) {
  return outcome_of(vesk_server::request(socket, request, wait));
}

WriteThrough write_through_daemon(const vesk_server::proto::Request& request) {
  auto socket = vesk_server::default_socket_path();
  // No default socket path is treated like a daemon that did not answer.
  if (!socket) return write_through::Unreachable{};
  return write_through_daemon(*socket, request, kWriteThroughWait);
}

// The state directory is made before the locks are tried. While a daemon holds the lock, `direct`
// never runs and kDaemonBusy comes back. The locks live in `locks` until this function returns.
Result<void> write_directly(const std::function<Result<void>()>& direct) {
  const auto state_dir = VESK_TRY(make_state_dir());
  // Held until the write is done: a daemon starting meanwhile is refused rather than writing beside it.
  const auto locks = VESK_TRY(try_instance_locks(state_dir));
  if (std::holds_alternative<LockHeld>(locks)) return std::unexpected(Error(std::string(kDaemonBusy)));
  return direct();
}

namespace {

Result<std::optional<std::string>> through_or_directly(const vesk_server::proto::Request& request,
                                                       const std::function<Result<void>()>& direct,
                                                       bool carries_secret) {
  // Starts as Unreachable, so skipping the request, or getting no answer, both lead to the direct
  // write.
  WriteThrough outcome = write_through::Unreachable{};
  // For a secret, a socket folder not owned by this user means the daemon is never asked and the
  // write is done directly.
  if (auto socket = vesk_server::default_socket_path(); socket && (!carries_secret || socket_folder_is_own(*socket))) {
    // The peer is checked on the connection that carries the request, before anything is sent.
    auto reply = vesk_server::request(*socket, request, kWriteThroughWait,
                                      carries_secret ? std::function<bool(int)>(peer_is_own) : nullptr);
    outcome = outcome_of(std::move(reply));
  }
  // Applied returns the daemon's state. Refused returns its text as an error with no direct write.
  // Only Unreachable reaches write_directly, whose success returns no state.
  if (auto* applied = std::get_if<write_through::Applied>(&outcome)) return std::move(applied->state);
  if (auto* refused = std::get_if<write_through::Refused>(&outcome)) return std::unexpected(Error(std::move(refused->text)));
  VESK_TRY(write_directly(direct));
  return std::nullopt;
}

}  // namespace

Result<std::optional<std::string>> write_through_or_directly(const vesk_server::proto::Request& request,
                                                             const std::function<Result<void>()>& direct) {
  // Non-secret writes skip both ownership checks.
  return through_or_directly(request, direct, false);
}

Result<std::optional<std::string>> write_secret_through_or_directly(const vesk_server::proto::Request& request,
                                                                    const std::function<Result<void>()>& direct) {
  // Secret writes need the socket folder and the connected peer to be this user's before the
  // request is sent.
  return through_or_directly(request, direct, true);
}

}  // namespace vesk_daemon
