// Whole-message sends and receives on the HEIC helper's socket.

#include "vesk_capture/encode_heic_wire.h"

#include <sys/socket.h>

#include <cerrno>

namespace vesk_capture::encode::imp::heic_wire {

std::expected<void, vesk_base::IoError> send_all(int fd, std::span<const std::uint8_t> bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(vesk_base::IoError::from_errno(errno, "HEIC helper socket"));
    }
    bytes = bytes.subspan(static_cast<std::size_t>(n));
  }
  return {};
}

std::expected<bool, vesk_base::IoError> receive_all(int fd, std::span<std::uint8_t> bytes) {
  std::size_t got = 0;
  while (got < bytes.size()) {
    const ssize_t n = ::recv(fd, bytes.data() + got, bytes.size() - got, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(vesk_base::IoError::from_errno(errno, "HEIC helper socket"));
    }
    if (n == 0) {
      if (got == 0) return false;
      return std::unexpected(vesk_base::IoError::from_errno(ECONNRESET, "HEIC helper socket"));
    }
    got += static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace vesk_capture::encode::imp::heic_wire
