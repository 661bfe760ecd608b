// The single-instance locks of the daemon: advisory whole-file locks in the state folder.
#include "startup/instance_locks.h"

#include <fcntl.h>
#include <sys/file.h>

#include <cerrno>

#include <fmt/format.h>

#include "vesk_base/io_error.h"

namespace vesk_daemon {

std::string lock_held_text(const std::filesystem::path& lock_file, std::string_view agent_label) {
  return fmt::format(
      "another veskd is already running (lock held on {}).\n"
      "Two writers would corrupt the ranking cache and drop frames; refusing to start.\n"
      "Stop the other one with: systemctl --user stop {}.service",
      lock_file.string(), agent_label);
}

Result<HeldLocks> take_instance_locks(const std::filesystem::path& state_dir) {
  HeldLocks held;
  for (const InstanceLock& lock : kInstanceLocks) {
    const auto path = state_dir / lock.file;
    // Opened for writing only so that the lock is taken on a file of our own; never truncated.
    vesk_base::UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600));
    if (!fd) return std::unexpected(Error(vesk_base::IoError::from_errno(errno, path.string())));
    if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) {
      const int err = errno;
      if (err == EWOULDBLOCK) return std::unexpected(Error(lock_held_text(path, lock.agent_label)));
      return std::unexpected(Error(vesk_base::IoError::from_errno(err, path.string())));
    }
    held.push_back(std::move(fd));
  }
  return held;
}

}  // namespace vesk_daemon
