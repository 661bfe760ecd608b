// replace_private_file: a temporary file beside the target, synced, then renamed over it.
#include "vesk_base/replace_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <string>

#include <fmt/format.h>

#include "vesk_base/unique_fd.h"

namespace vesk_base {
namespace {

int write_all(int fd, std::span<const std::byte> bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    done += static_cast<std::size_t>(n);
  }
  return 0;
}

}  // namespace

std::expected<void, IoError> replace_private_file(int dir_fd, std::string_view name, std::span<const std::byte> bytes,
                                                  const std::filesystem::path& shown_dir) {
  // Unique within the process and across processes, and hidden from listings of the folder.
  static std::atomic<unsigned> counter{0};
  const std::string final_name(name);
  const std::string temp = fmt::format(".{}.{}.{}.tmp", final_name, ::getpid(), counter.fetch_add(1));
  UniqueFd fd(::openat(dir_fd, temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600));
  if (!fd) return std::unexpected(IoError::from_errno(errno, (shown_dir / temp).string()));

  const std::string shown = (shown_dir / final_name).string();
  auto fail = [&](int err) {
    ::unlinkat(dir_fd, temp.c_str(), 0);
    return std::unexpected(IoError::from_errno(err, shown));
  };
  // The umask may have left the mode tighter than 0600; the owner must still read it.
  if (::fchmod(fd.get(), 0600) != 0) return fail(errno);
  if (const int err = write_all(fd.get(), bytes)) return fail(err);
  if (::fsync(fd.get()) != 0) return fail(errno);
  // A delayed write error shows up at close.
  if (::close(fd.release()) != 0) return fail(errno);
  if (::renameat(dir_fd, temp.c_str(), dir_fd, final_name.c_str()) != 0) return fail(errno);
  // Make the rename itself durable.
  if (::fsync(dir_fd) != 0) return std::unexpected(IoError::from_errno(errno, shown_dir.string()));
  return {};
}

}  // namespace vesk_base
