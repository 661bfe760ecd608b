#pragma once
// A raw connection to a Unix-domain socket for tests: bytes out, lines in, every wait bounded so a
// hung server fails the test instead of hanging it.

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "vesk_base/unique_fd.h"

namespace vesk_testing {

inline vesk_base::UniqueFd connect_to(const std::filesystem::path& path) {
  vesk_base::UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
  if (::connect(fd.get(), reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) return vesk_base::UniqueFd();
  return fd;
}

// A raw connection: bytes out, lines in, each wait bounded so a hung server fails the test.
class RawClient {
 public:
  explicit RawClient(const std::filesystem::path& path) : fd_(connect_to(path)) {}

  bool connected() const { return static_cast<bool>(fd_); }
  int fd() const { return fd_.get(); }
  void close() { fd_.reset(); }

  void send(std::string_view bytes) {
    while (!bytes.empty()) {
      ssize_t n = ::send(fd_.get(), bytes.data(), bytes.size(), MSG_NOSIGNAL);
      if (n <= 0) return;
      bytes.remove_prefix(static_cast<std::size_t>(n));
    }
  }

  // The next line without its newline; nullopt at the end of the stream or after the wait.
  std::optional<std::string> line(std::chrono::milliseconds wait = std::chrono::seconds(5)) {
    for (;;) {
      if (auto nl = pending_.find('\n'); nl != std::string::npos) {
        std::string out = pending_.substr(0, nl);
        pending_.erase(0, nl + 1);
        return out;
      }
      if (!fill(wait)) return std::nullopt;
    }
  }

  // True when the server closed the connection (within the wait) with nothing more to read.
  bool closed_without_more(std::chrono::milliseconds wait = std::chrono::seconds(5)) {
    while (fill(wait)) {
    }
    return eof_ && pending_.empty();
  }

  // True when the server closed the connection within the wait, whatever came before.
  bool reaches_end(std::chrono::milliseconds wait = std::chrono::seconds(5)) {
    while (fill(wait)) {
    }
    return eof_;
  }

  // Whether anything (a byte or the end) arrives within the wait.
  bool silent_for(std::chrono::milliseconds wait) {
    pollfd p{fd_.get(), POLLIN, 0};
    return ::poll(&p, 1, static_cast<int>(wait.count())) == 0;
  }

  const std::string& unread() const { return pending_; }

 private:
  bool fill(std::chrono::milliseconds wait) {
    if (eof_) return false;
    pollfd p{fd_.get(), POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(wait.count())) != 1) return false;
    char buf[65536];
    ssize_t n = ::recv(fd_.get(), buf, sizeof buf, 0);
    if (n <= 0) {
      eof_ = true;
      return false;
    }
    pending_.append(buf, static_cast<std::size_t>(n));
    return true;
  }

  vesk_base::UniqueFd fd_;
  std::string pending_;
  bool eof_ = false;
};

}  // namespace vesk_testing
