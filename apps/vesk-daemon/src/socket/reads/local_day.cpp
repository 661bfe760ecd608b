// Local midnights found through the C library's time-zone rules.
#include "socket/reads/local_day.h"

#include <cassert>
#include <ctime>

namespace vesk_daemon::socket::reads {
namespace {

constexpr std::int64_t kDayMs = 86'400'000;

// The local midnight that begins the day `days_after` days after the calendar day of `day`.
std::int64_t midnight_ms(std::tm day, int days_after) {
  day.tm_mday += days_after;
  day.tm_hour = 0;
  day.tm_min = 0;
  day.tm_sec = 0;
  day.tm_isdst = -1;  // let the rules of that date decide
  return static_cast<std::int64_t>(std::mktime(&day)) * 1000;
}

}  // namespace

DaySpan local_day_of(std::int64_t now_ms) {
  // Whole seconds towards minus infinity, so a moment before the epoch stays on its own day.
  const std::time_t seconds = static_cast<std::time_t>(now_ms >= 0 ? now_ms / 1000 : -((-now_ms + 999) / 1000));
  std::tm local{};
  if (localtime_r(&seconds, &local) == nullptr) {
    const std::int64_t start = now_ms - ((now_ms % kDayMs) + kDayMs) % kDayMs;
    return {start, start + kDayMs};
  }
  DaySpan span{midnight_ms(local, 0), midnight_ms(local, 1)};
  assert(span.start_ms <= now_ms && now_ms < span.end_ms);
  return span;
}

}  // namespace vesk_daemon::socket::reads
