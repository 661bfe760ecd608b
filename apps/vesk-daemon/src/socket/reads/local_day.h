// The local calendar day a moment falls on, as a span of wall-clock milliseconds.
#pragma once

#include <cstdint>

namespace vesk_daemon::socket::reads {

struct DaySpan {
  std::int64_t start_ms = 0;  // local midnight
  std::int64_t end_ms = 0;    // the next local midnight (23 or 25 hours later across a clock change)
};

// The local day (the process's time zone) that contains `now_ms`.
DaySpan local_day_of(std::int64_t now_ms);

}  // namespace vesk_daemon::socket::reads
