#pragma once
// Reads newline-ended lines from a socket through an 8192-byte buffer, never holding more than
// one line of at most `max_line` bytes.

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>

namespace vesk_server::detail {

class LineReader {
 public:
  enum class Outcome {
    line,      // `line` holds one line with its newline, or the last bytes before the end
    end,       // the peer closed its side and nothing is left
    too_long,   // more than `max_line` bytes came without a newline
    timed_out,  // the line was not complete by the deadline
    failed,     // reading failed; `error` holds errno
  };
  struct Read {
    Outcome outcome;
    std::string line;
    int error = 0;
  };

  static constexpr std::size_t kBufferBytes = 8192;

  LineReader(int fd, std::size_t max_line) : fd_(fd), max_line_(max_line) {}

  using Deadline = std::optional<std::chrono::steady_clock::time_point>;

  // The next line; with a deadline, the whole line must have come by then.
  Read read_line(Deadline deadline = std::nullopt);

 private:
  int fd_;
  std::size_t max_line_;
  char buffer_[kBufferBytes];
  std::size_t begin_ = 0;
  std::size_t end_ = 0;
};

// The line without its newline and one carriage return before it.
std::string_view without_line_end(std::string_view line);

}  // namespace vesk_server::detail
