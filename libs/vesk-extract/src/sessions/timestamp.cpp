// RFC 3339 timestamps of transcript records in milliseconds since the Unix epoch, with the zone
// offset applied and every field checked against its range.

#include <cstdint>
#include <optional>
#include <string_view>

#include "../ascii.h"
#include "vesk_extract/sessions.h"

namespace vesk_extract::sessions {
namespace {

// A fixed-width signed decimal field ("+" or "-" may lead).
std::optional<std::int64_t> field(std::string_view text, std::size_t pos, std::size_t width) {
  // A leading sign takes one of the width's characters, so "-5" in a two-wide field reads as -5.
  // The few digits allowed cannot overflow.
  auto digits = text.substr(pos, width);
  bool negative = false;
  if (!digits.empty() && (digits[0] == '+' || digits[0] == '-')) {
    negative = digits[0] == '-';
    digits.remove_prefix(1);
  }
  if (digits.empty()) return std::nullopt;
  std::int64_t value = 0;
  for (char c : digits) {
    if (!ascii::is_digit(c)) return std::nullopt;
    value = value * 10 + (c - '0');
  }
  return negative ? -value : value;
}

// 1900 is not a leap year and 2000 is.
constexpr bool is_leap(std::int64_t y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

constexpr std::int64_t days_in_month(std::int64_t y, std::int64_t m) {
  constexpr std::int64_t kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // The caller checks 1 <= m <= 12 before calling, which keeps the table index in range.
  return m == 2 && is_leap(y) ? 29 : kDays[m - 1];
}

// Days from 1970-01-01 to a proleptic-Gregorian date.
constexpr std::int64_t days_from_civil(std::int64_t y, std::int64_t m, std::int64_t d) {
  // Years are counted from March, so the leap day falls last. For 2000-03-01: era 5, yoe 0, doy 0,
  // giving 5*146097-719468 = 11017.
  y -= m <= 2 ? 1 : 0;
  // Floor division keeps negative years in the right 400-year era of 146097 days.
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const std::int64_t yoe = y - era * 400;
  // Day of the year from March 1. January of the shifted year uses m+9 = 10, giving (1530+2)/5 =
  // 306.
  const std::int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // The offset 719468 moves the origin from 0000-03-01 to 1970-01-01, as the first assertion
  // checks.
  return era * 146097 + doe - 719468;
}
static_assert(days_from_civil(1970, 1, 1) == 0);
static_assert(days_from_civil(2000, 3, 1) == 11017);

}  // namespace

std::optional<std::int64_t> parse_rfc3339_ms(std::string_view text) {
  if (text.size() < 20 || text[4] != '-' || text[10] != 'T') return std::nullopt;
  const auto year = field(text, 0, 4), month = field(text, 5, 2), day = field(text, 8, 2);
  const auto hour = field(text, 11, 2), minute = field(text, 14, 2), second = field(text, 17, 2);
  if (!year || !month || !day || !hour || !minute || !second) return std::nullopt;
  // Years before 0 are refused, and the day is checked against its month: "2023-02-29" fails while
  // "2024-02-29" passes.
  if (*year < 0 || *month < 1 || *month > 12 || *day < 1 || *day > days_in_month(*year, *month)) return std::nullopt;
  // A leap second, ":60", is refused.
  if (*hour < 0 || *hour > 23 || *minute < 0 || *minute > 59 || *second < 0 || *second > 59) return std::nullopt;

  std::size_t pos = 19;
  std::int64_t millis = 0;
  // Digits past the third are consumed and discarded, truncating: ".123999" is 123 ms.
  if (text[pos] == '.') {
    ++pos;
    const std::size_t start = pos;
    while (pos < text.size() && ascii::is_digit(text[pos])) {
      if (pos - start < 3) millis = millis * 10 + (text[pos] - '0');
      ++pos;
    }
    if (pos == start) return std::nullopt;
    for (std::size_t n = pos - start; n < 3; ++n) millis *= 10;  // ".5" is 500 ms
  }

  // The zone: "Z" or an offset of hours and minutes; a time without one names no instant.
  std::int64_t offset_minutes = 0;
  const auto zone = text.substr(pos);
  if (zone == "Z" || zone == "z") {
    offset_minutes = 0;
  } else if (zone.size() == 6 && (zone[0] == '+' || zone[0] == '-') && zone[3] == ':' &&
             ascii::is_digit(zone[1]) && ascii::is_digit(zone[2]) && ascii::is_digit(zone[4]) &&
             ascii::is_digit(zone[5])) {
    const std::int64_t hours = (zone[1] - '0') * 10 + (zone[2] - '0');
    const std::int64_t minutes = (zone[4] - '0') * 10 + (zone[5] - '0');
    // Offsets up to 23:59 either way are accepted.
    if (hours > 23 || minutes > 59) return std::nullopt;
    offset_minutes = (zone[0] == '-' ? -1 : 1) * (hours * 60 + minutes);
  } else {
    return std::nullopt;
  }

  const std::int64_t days = days_from_civil(*year, *month, *day);
  // Subtracting the offset gives UTC: "2024-01-01T01:00:00+01:00" adds 3600000 and subtracts
  // 60*60000, landing on midnight UTC.
  return days * 86'400'000 + *hour * 3'600'000 + (*minute - offset_minutes) * 60'000 + *second * 1000 + millis;
}

}  // namespace vesk_extract::sessions
