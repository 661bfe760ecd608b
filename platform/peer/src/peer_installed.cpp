// The installed-programs check: the peer's executable against the programs beside our own.
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <string>
#include <system_error>
#include <utility>

#include <fmt/format.h>

#include "vesk_base/try.h"
#include "vesk_base/unique_fd.h"

#include "vesk_platform/peer.h"

// Linux 6.5 hands out a descriptor of the very process that connected; the C library headers of
// this distribution predate it.
#ifndef SO_PEERPIDFD
#define SO_PEERPIDFD 77
#endif

namespace vesk_platform::peer {
namespace {

using vesk_base::UniqueFd;

// A descriptor that stays tied to the process that connected, even once its pid is reused.
UniqueFd peer_process(int socket_fd, pid_t pid) {
  int pidfd = -1;
  socklen_t len = sizeof pidfd;
  if (::getsockopt(socket_fd, SOL_SOCKET, SO_PEERPIDFD, &pidfd, &len) == 0 && len == sizeof pidfd)
    return UniqueFd(pidfd);
  // Older kernels: the process that has the pid now, which may already be another one.
  return UniqueFd(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)));
}

// True while the process has not been reaped, so that its pid cannot have been given to another.
bool still_there(const UniqueFd& process) {
  if (process.get() < 0) return false;
  return ::syscall(SYS_pidfd_send_signal, process.get(), 0, nullptr, 0) == 0;
}

bool owned_by_root_or(const struct stat& st, uid_t user) { return st.st_uid == 0 || st.st_uid == user; }

bool writable_by_others(const struct stat& st) { return (st.st_mode & (S_IWGRP | S_IWOTH)) != 0; }

class NobodyTrusted final : public CodeCheck {
 public:
  std::expected<bool, vesk_base::IoError> is_trusted_code(int socket_fd) const override {
    VESK_TRY(credentials(socket_fd));
    return false;
  }
};

}  // namespace

InstalledPrograms::InstalledPrograms(std::filesystem::path install_dir) : install_dir_(std::move(install_dir)) {}

std::expected<InstalledPrograms, vesk_base::IoError> InstalledPrograms::beside_own_executable() {
  std::error_code ec;
  auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return std::unexpected(vesk_base::IoError{std::errc(ec.value()), "/proc/self/exe: " + ec.message()});
  return InstalledPrograms(exe.parent_path());
}

std::expected<bool, vesk_base::IoError> InstalledPrograms::is_trusted_code(int socket_fd) const {
  const Credentials creds = VESK_TRY(credentials(socket_fd));
  const uid_t user = ::geteuid();
  if (creds.uid != user || creds.pid <= 0) return false;

  const UniqueFd process = peer_process(socket_fd, creds.pid);
  struct stat running {};
  if (::stat(fmt::format("/proc/{}/exe", creds.pid).c_str(), &running) != 0) return false;
  if (!still_there(process)) return false;

  const UniqueFd dir(::open(install_dir_.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (dir.get() < 0) return false;
  struct stat dir_st {};
  if (::fstat(dir.get(), &dir_st) != 0) return false;
  if (!owned_by_root_or(dir_st, user) || writable_by_others(dir_st)) return false;

  for (std::string_view name : kTrustedProgramNames) {
    struct stat st {};
    if (::fstatat(dir.get(), std::string(name).c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    // A link could lead anywhere; only a plain file that nobody else can change counts.
    if (!S_ISREG(st.st_mode) || !owned_by_root_or(st, user) || writable_by_others(st)) continue;
    if (st.st_dev == running.st_dev && st.st_ino == running.st_ino) return true;
  }
  return false;
}

std::shared_ptr<const CodeCheck> own_installed_programs() {
  auto programs = InstalledPrograms::beside_own_executable();
  if (!programs) return std::make_shared<NobodyTrusted>();
  return std::make_shared<InstalledPrograms>(std::move(*programs));
}

}  // namespace vesk_platform::peer
