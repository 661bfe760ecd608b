// Reading newline-ended lines from a socket through a fixed buffer.

#include "vesk_proto/wire/line_reader.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <expected>
#include <string_view>

namespace vesk_server::detail {

namespace {

// Waits until the descriptor is readable or the deadline passes: false at the deadline, errno
// when waiting failed.
std::expected<bool, int> readable_by(int fd, std::chrono::steady_clock::time_point deadline) {
  // Recomputes the time left on every pass, so a retry after EINTR waits only for what remains.
  // ceil rounds up: with 0.4 ms left it waits 1 ms, because rounding down to 0 would make poll
  // return at once and spin.
  for (;;) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    pollfd waiting{fd, POLLIN, 0};
    // poll takes its timeout as an int of milliseconds, so longer waits are clamped to INT_MAX.
    const int ready = ::poll(&waiting, 1, static_cast<int>(std::min<std::chrono::milliseconds::rep>(left.count(), INT_MAX)));
    if (ready > 0) return true;
    // A return of 0 means poll timed out. The next pass then finds no time left and returns false.
    if (ready < 0 && errno != EINTR) return std::unexpected(errno);
  }
}

}  // namespace

// Hands out bytes already buffered before reading again, and a returned line keeps its `\n`. The
// length limit counts content without the newline: with max_line_ at 4, "abcd\n" is accepted, but
// "abcde" fails before its newline arrives. On too_long the rest of the buffer is dropped. At end
// of stream a partial line is returned without a newline; with nothing pending the outcome is
// `end`. With no deadline, the read simply blocks.
LineReader::Read LineReader::read_line(Deadline deadline) {
  std::string line;
  for (;;) {
    if (begin_ < end_) {
      const char* start = buffer_ + begin_;
      const auto* newline = static_cast<const char*>(std::memchr(start, '\n', end_ - begin_));
      const std::size_t take = newline != nullptr ? static_cast<std::size_t>(newline - start) + 1 : end_ - begin_;
      const std::size_t content = line.size() + take - (newline != nullptr ? 1 : 0);
      if (content > max_line_) {
        begin_ = end_ = 0;
        return {Outcome::too_long, {}, 0};
      }
      line.append(start, take);
      begin_ += take;
      if (newline != nullptr) return {Outcome::line, std::move(line), 0};
    }
    // The buffer is fully consumed at this point, so both offsets restart at 0 and the next read
    // fills from the front.
    begin_ = end_ = 0;
    if (deadline) {
      auto readable = readable_by(fd_, *deadline);
      if (!readable) return {Outcome::failed, {}, readable.error()};
      if (!*readable) return {Outcome::timed_out, {}, 0};
    }
    const ssize_t n = ::read(fd_, buffer_, kBufferBytes);
    if (n < 0) {
      if (errno == EINTR) continue;
      return {Outcome::failed, {}, errno};
    }
    if (n == 0) {
      if (line.empty()) return {Outcome::end, {}, 0};
      return {Outcome::line, std::move(line), 0};
    }
    end_ = static_cast<std::size_t>(n);
  }
}

// Removes one trailing `\n` and then one `\r` before it. A `\r` with no `\n` after it is kept.
std::string_view without_line_end(std::string_view line) {
  if (line.ends_with('\n')) {
    line.remove_suffix(1);
    if (line.ends_with('\r')) line.remove_suffix(1);
  }
  return line;
}

}  // namespace vesk_server::detail
