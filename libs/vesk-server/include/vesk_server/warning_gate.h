#pragma once
// A cap on the warnings one source may write: at most so many in each window of time; the rest
// are counted, and the count is handed out once, for one warning that reports them.

#include <chrono>
#include <cstddef>
#include <optional>

namespace vesk_server {

class WarningGate {
 public:
  using Clock = std::chrono::steady_clock;

  WarningGate(std::size_t per_window, std::chrono::milliseconds window) : per_window_(per_window), window_(window) {}

  struct Verdict {
    bool write = false;            // this warning may be written
    std::size_t suppressed = 0;    // warnings held back in earlier windows, to report first
  };

  // A warning at `now`. A window opens with the first warning after the previous one closed.
  Verdict admit(Clock::time_point now);

  // The warnings held back and not yet reported (when the source goes away).
  std::size_t take_suppressed();

 private:
  std::size_t per_window_;
  std::chrono::milliseconds window_;
  std::optional<Clock::time_point> window_start_;
  std::size_t written_ = 0;     // in the current window
  std::size_t suppressed_ = 0;  // not yet reported
};

}  // namespace vesk_server
