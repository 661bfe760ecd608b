// Binding the control socket: its folder, a stale socket left behind, the socket and its mode.

#include <fcntl.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <utility>

#include <fmt/format.h>

#include "server/stop_signal.h"
#include "vesk_base/try.h"
#include "vesk_base/unique_fd.h"
#include "vesk_proto/wire/socket_address.h"
#include "vesk_server/perms.h"
#include "vesk_server/server.h"

namespace vesk_server {
namespace {

using vesk_base::UniqueFd;

TransportError refused_folder(const std::filesystem::path& dir, std::string_view why) {
  return TransportError{TransportError::Kind::os, std::errc::operation_not_permitted,
                        fmt::format("the folder of the control socket, {}, {} — refusing to serve", dir.string(), why)};
}

// Creates the socket's folder and narrows it to 0700. The folder must be our own: a link could
// send the socket elsewhere and a folder of another user could be changed under us.
TransportResult<void> prepare_folder(const std::filesystem::path& dir) {
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  if (ec) return std::unexpected(TransportError::from_errno(ec.value(), dir.string()));
  struct stat st {};
  if (::lstat(dir.c_str(), &st) != 0) return std::unexpected(TransportError::from_errno(errno, dir.string()));
  if (S_ISLNK(st.st_mode)) return std::unexpected(refused_folder(dir, "is a symbolic link"));
  UniqueFd fd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!fd) return std::unexpected(TransportError::from_errno(errno, dir.string()));
  if (::fstat(fd.get(), &st) != 0) return std::unexpected(TransportError::from_errno(errno, dir.string()));
  if (st.st_uid != ::geteuid()) return std::unexpected(refused_folder(dir, "belongs to another user"));
  while (::fchmod(fd.get(), 0700) != 0) {
    if (errno != EINTR) return std::unexpected(TransportError::from_errno(errno, dir.string()));
  }
  return {};
}

// A socket left by a daemon that was killed; any other kind of file is left alone, and binding
// then fails on it.
void remove_stale_socket(const std::filesystem::path& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) == 0 && S_ISSOCK(st.st_mode)) ::unlink(path.c_str());
}

}  // namespace

TransportResult<Server> Server::bind(std::filesystem::path path) {
  // The path is checked before anything is created, so that a path cut short at a NUL byte never
  // names a folder to make.
  const sockaddr_un addr = VESK_TRY(detail::socket_address(path));

  const std::filesystem::path dir = path.parent_path();
  if (!dir.empty()) VESK_TRY(prepare_folder(dir));
  remove_stale_socket(path);

  UniqueFd event(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
  if (!event) return std::unexpected(TransportError::from_errno(errno));
  UniqueFd listener(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!listener) return std::unexpected(TransportError::from_errno(errno));
  if (::bind(listener.get(), reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0)
    return std::unexpected(TransportError::from_errno(errno));
  // A negative backlog is taken as the system's maximum.
  if (::listen(listener.get(), -1) != 0) return std::unexpected(TransportError::from_errno(errno));
  VESK_TRY(perms::narrow_socket_to_0600(path));

  Server server(std::move(path), std::move(listener));
  server.stop_->event = std::move(event);
  return server;
}

}  // namespace vesk_server
