// The single-instance locks of the daemon: advisory whole-file locks in the state folder.
#include "startup/instance_locks.h"

#include <fcntl.h>
#include <sys/file.h>

#include <cerrno>

#include <fmt/format.h>

#include "vesk_base/io_error.h"
#include "vesk_base/try.h"
#include "vesk_types/data_dir.h"

namespace vesk_daemon {

std::string lock_held_text(const std::filesystem::path& lock_file, std::string_view agent_label) {
  return fmt::format(
      "another veskd is already running (lock held on {}).\n"
      "Two writers would corrupt the ranking cache and drop frames; refusing to start.\n"
      "Stop the other one with: systemctl --user stop {}.service",
      lock_file.string(), agent_label);
}

Result<std::filesystem::path> make_state_dir() {
  const auto data_dir = VESK_TRY(vesk_types::app_data_dir());
  auto state_dir = data_dir / "state";
  std::error_code made;
  std::filesystem::create_directories(state_dir, made);
  if (made) return std::unexpected(Error(vesk_base::IoError::from_errno(made.value(), state_dir.string())));
  std::filesystem::permissions(state_dir, std::filesystem::perms::owner_all, made);
  if (made) return std::unexpected(Error(vesk_base::IoError::from_errno(made.value(), state_dir.string())));
  return state_dir;
}

Result<HeldLocks> take_instance_locks(const std::filesystem::path& state_dir) {
  auto attempt = VESK_TRY(try_instance_locks(state_dir));
  if (auto* held = std::get_if<LockHeld>(&attempt)) return std::unexpected(Error(lock_held_text(held->file, held->agent_label)));
  return std::get<HeldLocks>(std::move(attempt));
}

Result<std::variant<HeldLocks, LockHeld>> try_instance_locks(const std::filesystem::path& state_dir) {
  HeldLocks held;
  for (const InstanceLock& lock : kInstanceLocks) {
    const auto path = state_dir / lock.file;
    // Opened for writing only so that the lock is taken on a file of our own; never truncated.
    vesk_base::UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600));
    if (!fd) return std::unexpected(Error(vesk_base::IoError::from_errno(errno, path.string())));
    if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) {
      const int err = errno;
      if (err == EWOULDBLOCK) return LockHeld{path, lock.agent_label};
      return std::unexpected(Error(vesk_base::IoError::from_errno(err, path.string())));
    }
    held.push_back(std::move(fd));
  }
  return held;
}

}  // namespace vesk_daemon
