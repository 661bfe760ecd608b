// Reading a whole regular file, up to a bound.
#include "vesk_base/read_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "vesk_base/unique_fd.h"

namespace vesk_base {

std::expected<std::string, IoError> read_regular_file(const std::filesystem::path& path, std::size_t max_bytes) {
  // O_NONBLOCK keeps the open from waiting on a FIFO that has no writer; the type checks below
  // then refuse it before any read.
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (!fd) return std::unexpected(IoError::from_errno(errno));
  struct stat status {};
  if (::fstat(fd.get(), &status) != 0) return std::unexpected(IoError::from_errno(errno));
  // A directory can be opened read-only, so it is refused here with EISDIR to give the system's
  // own text.
  if (S_ISDIR(status.st_mode)) return std::unexpected(IoError::from_errno(EISDIR));
  if (!S_ISREG(status.st_mode)) return std::unexpected(IoError{std::errc::invalid_argument, "not a regular file"});
  std::string text;
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
    if (n == 0) return text;
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(IoError::from_errno(errno));
    }
    text.append(buffer, static_cast<std::size_t>(n));
    // The bound is checked after each chunk, so up to 64 KiB beyond max_bytes may be buffered
    // before the refusal; exactly max_bytes is accepted.
    if (text.size() > max_bytes) {
      return std::unexpected(IoError{std::errc::file_too_large, "larger than " + std::to_string(max_bytes) + " bytes"});
    }
  }
}

}  // namespace vesk_base
