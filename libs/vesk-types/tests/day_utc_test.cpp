// UTC day of a millisecond timestamp: boundaries, negative times and agreement with the C library.

#include "vesk_types/time.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <ctime>
#include <random>
#include <string>

namespace {

using vesk_types::time::day_utc;

TEST(DayUtc, BoundariesAndNegativeTimes) {
  const std::pair<std::int64_t, const char*> table[] = {
      {0, "1970-01-01"},
      {86'399'999, "1970-01-01"},
      {86'400'000, "1970-01-02"},
      {-1, "1969-12-31"},
      {-86'400'000, "1969-12-31"},
      {-86'400'001, "1969-12-30"},
      {1'709'164'800'000, "2024-02-29"},  // leap day, first millisecond
      {1'709'251'199'999, "2024-02-29"},  // leap day, last millisecond
      {1'709'251'200'000, "2024-03-01"},
      {951'782'400'000, "2000-02-29"},    // divisible by 400: leap
      {-2'203'891'200'000, "1900-03-01"}, // the day after 1900-02-28: no leap day in 1900
      {-62'135'596'800'000, "0001-01-01"},
      {-62'135'596'800'001, "0000-12-31"},
      {253'402'300'800'000, "10000-01-01"},
  };
  for (const auto& [ms, day] : table) EXPECT_EQ(day_utc(ms), day) << ms;
}

std::string libc_day(std::int64_t ms) {
  std::int64_t secs = ms / 1000 - (ms % 1000 < 0 ? 1 : 0);
  std::time_t t = static_cast<std::time_t>(secs);
  std::tm tm{};
  if (!gmtime_r(&t, &tm)) return "gmtime failed";
  char buf[64];
  std::snprintf(buf, sizeof buf, "%04lld-%02d-%02d", static_cast<long long>(tm.tm_year) + 1900, tm.tm_mon + 1,
                tm.tm_mday);
  return buf;
}

// gmtime_r is an independent civil-date conversion; sample the whole 64-bit range and the
// centuries around now more densely.
TEST(DayUtc, AgreesWithGmtimeAcrossTheRange) {
  std::mt19937_64 rng(20240229);
  std::uniform_int_distribution<std::int64_t> any(INT64_MIN, INT64_MAX);
  std::uniform_int_distribution<std::int64_t> near(-100'000'000'000'000, 100'000'000'000'000);
  for (int i = 0; i < 20'000; ++i) {
    std::int64_t ms = i % 2 ? any(rng) : near(rng);
    ASSERT_EQ(day_utc(ms), libc_day(ms)) << ms;
  }
  for (std::int64_t ms : {INT64_MIN, INT64_MAX}) EXPECT_EQ(day_utc(ms), libc_day(ms)) << ms;
}

}  // namespace
