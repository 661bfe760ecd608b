// The single-instance lock.
#include "vesk_app/single_instance.h"

#include <fcntl.h>
#include <sys/file.h>

#include <cerrno>
#include <thread>

namespace vesk_app {

std::optional<SingleInstance> SingleInstance::acquire(const std::filesystem::path& lock_file,
                                                      std::chrono::milliseconds patience) {
  std::error_code ec;
  std::filesystem::create_directories(lock_file.parent_path(), ec);
  vesk_base::UniqueFd fd(::open(lock_file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
  if (!fd) return std::nullopt;
  const auto deadline = std::chrono::steady_clock::now() + patience;
  for (;;) {
    if (::flock(fd.get(), LOCK_EX | LOCK_NB) == 0) return SingleInstance(std::move(fd));
    if (errno != EWOULDBLOCK && errno != EINTR) return std::nullopt;
    if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
    // Polling start-up only: the lock has no wait with a time-out.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
}

}  // namespace vesk_app
