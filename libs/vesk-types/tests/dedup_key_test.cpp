// Deduplication keys: the exact hashed bytes (expected values computed with b3sum), bucketing and
// the text form.

#include "vesk_types/dedup_key.h"

#include <gtest/gtest.h>

#include <climits>
#include <optional>
#include <string>

namespace {

using vesk_types::DedupKey;

constexpr std::int64_t kFiveMinutes = 300'000;

TEST(DedupKey, MatchesIndependentlyComputedKeys) {
  struct Case {
    std::optional<std::string_view> source, place;
    std::int64_t at_ms, bucket_ms;
    const char* key;
  };
  const Case cases[] = {
      {"com.apple.Safari", "https://example.com/a", 1'700'000'123'456, kFiveMinutes, "5f08e767478ada1e"},
      {std::nullopt, std::nullopt, 0, kFiveMinutes, "eb619e4926656231"},
      {"cluster", "project:vesk", -1, kFiveMinutes, "3ec7a484e80d5869"},
      {"a", "b", 0, kFiveMinutes, "2a6f522dcb719c72"},
      {"ab", "", 0, kFiveMinutes, "e5f3afe182f23cf0"},  // the separator keeps "a"+"b" apart from "ab"+""
      {"a", "b", 123, 0, "6e464569a69b54cc"},
      {"a", "b", -5, -7, "59735191fa5aa759"},
      {"\xCE\xA9mega", "\xC3\xBC", 42, kFiveMinutes, "a4307eb4b0716565"},
      {"a", "b", INT64_MIN, kFiveMinutes, "d52ba6265834a3cd"},  // bucket start wraps below INT64_MIN
  };
  for (const auto& c : cases)
    EXPECT_EQ(DedupKey::compute(c.source, c.place, c.at_ms, c.bucket_ms).text(), c.key)
        << c.source.value_or("<none>") << " | " << c.place.value_or("<none>") << " @" << c.at_ms << "/"
        << c.bucket_ms;
}

TEST(DedupKey, AbsentTextHashesLikeEmptyText) {
  EXPECT_EQ(DedupKey::compute(std::nullopt, "p", 1, kFiveMinutes), DedupKey::compute("", "p", 1, kFiveMinutes));
  EXPECT_EQ(DedupKey::compute("s", std::nullopt, 1, kFiveMinutes), DedupKey::compute("s", "", 1, kFiveMinutes));
}

TEST(DedupKey, TimesShareAKeyExactlyWithinOneBucket) {
  auto at = [](std::int64_t ms) { return DedupKey::compute("app", "url", ms, kFiveMinutes); };
  EXPECT_EQ(at(600'000), at(899'999));
  EXPECT_NE(at(599'999), at(600'000));
  EXPECT_NE(at(899'999), at(900'000));
  // Floor, not truncation: -1 belongs to the bucket starting at -300000, not to the one at 0.
  EXPECT_EQ(at(-1), at(-300'000));
  EXPECT_NE(at(-1), at(0));
  EXPECT_NE(at(-300'001), at(-300'000));
}

TEST(DedupKey, ZeroOrNegativeBucketHashesTheRawTime) {
  EXPECT_NE(DedupKey::compute("s", "p", 1, 0), DedupKey::compute("s", "p", 2, 0));
  EXPECT_EQ(DedupKey::compute("s", "p", 123, 0), DedupKey::compute("s", "p", 123, 1));
  EXPECT_EQ(DedupKey::compute("s", "p", 123, -300'000), DedupKey::compute("s", "p", 123, 0));
}

TEST(DedupKey, IsSixteenLowercaseHexDigits) {
  for (std::int64_t t : {INT64_MIN, std::int64_t{-1}, std::int64_t{0}, std::int64_t{1'700'000'000'000}, INT64_MAX}) {
    auto text = DedupKey::compute("Src", "Place", t, kFiveMinutes).text();
    ASSERT_EQ(text.size(), 16u);
    EXPECT_EQ(text.find_first_not_of("0123456789abcdef"), std::string::npos) << text;
  }
  EXPECT_EQ(fmt::format("{}", DedupKey::compute("", "", 0, 0)), DedupKey::compute("", "", 0, 0).text());
}

}  // namespace
