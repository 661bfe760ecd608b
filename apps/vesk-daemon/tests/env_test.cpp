// Environment variables with their earlier-name fallbacks, and the numbers read from them.
#include <gtest/gtest.h>

#include "vesk_daemon/env.h"
#include "vesk_testing/scoped_env.h"

namespace vesk_daemon {
namespace {

using vesk_testing::ScopedEnv;
using Value = std::optional<std::string_view>;

TEST(CompatEnvVar, TheCurrentNameWinsAndTheEarlierOneServesWhenItCannot) {
  const struct {
    Value current;
    Value earlier;
    std::optional<std::string> read;
  } cases[] = {
      {"60", std::nullopt, "60"},
      {std::nullopt, "45", "45"},
      {"60", "45", "60"},
      {std::nullopt, std::nullopt, std::nullopt},
      // An empty value is set, so it does not fall back.
      {"", "45", ""},
      // A value that is not UTF-8 counts as unset.
      {"\xff\xfe", "45", "45"},
      {std::nullopt, "\xff", std::nullopt},
  };
  for (const auto& c : cases) {
    ScopedEnv current("VESK_TEST_VARIABLE", c.current);
    ScopedEnv earlier("QIV_TEST_VARIABLE", c.earlier);
    EXPECT_EQ(compat_env_var("VESK_TEST_VARIABLE"), c.read) << c.current.value_or("(unset)");
  }
}

TEST(CompatEnvVar, OnlyTheFirstPrefixIsReplaced) {
  ScopedEnv earlier("QIV_X_VESK_Y", "found");
  ScopedEnv neither("QIV_X_QIV_Y", "wrong");
  EXPECT_EQ(compat_env_var("VESK_X_VESK_Y"), "found");
}

TEST(IdleAfterMs, ReadsSecondsOrFallsBackToFiveMinutes) {
  const struct {
    Value current;
    Value earlier;
    std::int64_t ms;
  } cases[] = {
      {"60", std::nullopt, 60'000},
      {"+60", std::nullopt, 60'000},
      {"-5", std::nullopt, -5'000},
      {"0", std::nullopt, 0},
      {std::nullopt, "90", 90'000},
      {"60", "90", 60'000},
      {std::nullopt, std::nullopt, 300'000},
      {"1m", std::nullopt, 300'000},
      {"", "90", 300'000},
      {" 60", std::nullopt, 300'000},
      {"60 ", std::nullopt, 300'000},
      {"+-6", std::nullopt, 300'000},
      {"++6", std::nullopt, 300'000},
      {"6.0", std::nullopt, 300'000},
      {"9223372036854775", std::nullopt, 9'223'372'036'854'775'000},
      // Seconds whose milliseconds do not fit, and seconds that do not fit at all.
      {"9223372036854776", std::nullopt, 300'000},
      {"99999999999999999999", std::nullopt, 300'000},
  };
  for (const auto& c : cases) {
    ScopedEnv current("VESK_IDLE_SECS", c.current);
    ScopedEnv earlier("QIV_IDLE_SECS", c.earlier);
    EXPECT_EQ(idle_after_ms(), c.ms) << c.current.value_or("(unset)");
  }
}

TEST(Decimals, SignedAndUnsignedReadings) {
  const struct {
    std::string_view text;
    std::optional<std::int64_t> signed_value;
    std::optional<std::uint64_t> unsigned_value;
  } cases[] = {
      {"30", 30, 30},
      {"+30", 30, 30},
      {"-5", -5, std::nullopt},
      {"007", 7, 7},
      {"", std::nullopt, std::nullopt},
      {"+", std::nullopt, std::nullopt},
      {"-", std::nullopt, std::nullopt},
      {"abc", std::nullopt, std::nullopt},
      {"3 ", std::nullopt, std::nullopt},
      {"9223372036854775807", INT64_MAX, 9223372036854775807ull},
      {"-9223372036854775808", INT64_MIN, std::nullopt},
      {"9223372036854775808", std::nullopt, 9223372036854775808ull},
      {"18446744073709551615", std::nullopt, UINT64_MAX},
      {"18446744073709551616", std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(parse_signed_decimal(c.text), c.signed_value) << c.text;
    EXPECT_EQ(parse_unsigned_decimal(c.text), c.unsigned_value) << c.text;
  }
}

}  // namespace
}  // namespace vesk_daemon
