// How many warnings one source may write in a window of time.

#include "vesk_server/warning_gate.h"

#include <cassert>
#include <utility>

namespace vesk_server {

WarningGate::Verdict WarningGate::admit(Clock::time_point now) {
  Verdict verdict;
  if (!window_start_ || now - *window_start_ >= window_) {
    window_start_ = now;
    written_ = 0;
    verdict.suppressed = std::exchange(suppressed_, 0);
  }
  if (written_ < per_window_) {
    ++written_;
    verdict.write = true;
  } else {
    ++suppressed_;
  }
  assert(written_ <= per_window_);
  return verdict;
}

std::size_t WarningGate::take_suppressed() { return std::exchange(suppressed_, 0); }

}  // namespace vesk_server
