// Transcript timestamps: fixed positions, fractions, zone offsets and fields out of range.

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>

#include "vesk_extract/sessions.h"

namespace {

using vesk_extract::sessions::parse_rfc3339_ms;

// Milliseconds since the Unix epoch.
constexpr std::int64_t kMarch4 = 1'741'064'767'000;  // 2025-03-04T05:06:07Z

// Accepted only in the fixed form YYYY-MM-DDTHH:MM:SS, then an optional fraction of at least one
// digit cut down to milliseconds (.123456 becomes 123 and .5 becomes 500), then Z, z or ±HH:MM.
// The offset is subtracted: 07:06:07+02:00 is 05:06:07Z. Times before 1970 are negative, February
// 29 is accepted only in leap years, and hours must be below 24 and seconds below 60.
TEST(ParseRfc3339, TableOfTimestamps) {
  const std::pair<const char*, std::optional<std::int64_t>> cases[] = {
      {"2025-03-04T05:06:07Z", kMarch4},
      {"2025-03-04T05:06:07.123456Z", kMarch4 + 123},
      {"2025-03-04T05:06:07.5Z", kMarch4 + 500},
      {"2025-03-04T07:06:07+02:00", kMarch4},
      {"2025-03-04T07:06:07.123+02:00", kMarch4 + 123},
      {"2025-03-03T23:36:07-05:30", kMarch4},
      {"2025-03-04T05:06:07z", kMarch4},
      {"1970-01-01T00:00:00Z", 0},
      {"1969-12-31T23:59:59.999Z", -1},
      {"2024-02-29T00:00:00Z", 1'709'164'800'000},
      {"2025-03-04T05:06:07", std::nullopt},       // 19 bytes
      {"2025-03-04T05:06:07.123", std::nullopt},   // no zone: no instant
      {"2025-03-04T05:06:07+02", std::nullopt},
      {"2025-03-04T05:06:07Zjunk", std::nullopt},
      {"2025-03-04T05:06:07.Z", std::nullopt},
      {"2025-13-04T05:06:07Z", std::nullopt},
      {"2025-00-04T05:06:07Z", std::nullopt},
      {"2025-02-29T05:06:07Z", std::nullopt},
      {"2025-04-31T05:06:07Z", std::nullopt},
      {"2025-03-04T24:00:00Z", std::nullopt},
      {"2025-03-04T05:60:07Z", std::nullopt},
      {"2025-03-04T05:06:60Z", std::nullopt},
      {"2025-03-04T05:06:07+24:00", std::nullopt},
      {"2025-03-04T05:06:07+02:60", std::nullopt},
      {"2025-03-04 05:06:07Z", std::nullopt},
      {"2025/03-04T05:06:07Z", std::nullopt},
      {"2025-0x-04T05:06:07Z", std::nullopt},
      {"-025-03-04T05:06:07Z", std::nullopt},
      {"", std::nullopt},
  };
  // On a failure, the input text is printed so it shows which case broke.
  for (const auto& [text, expected] : cases) EXPECT_EQ(parse_rfc3339_ms(text), expected) << text;
}

}  // namespace
