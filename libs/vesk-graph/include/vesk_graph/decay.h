#pragma once
// The decay score: evidence that halves with every half-life since it was last seen.

#include <cstdint>

namespace vesk_graph {

inline constexpr double kMsPerDay = 86'400'000.0;

// (1 + ln frequency) x 2^(-(age in days) / half-life), the age (now - last seen) clamped below at
// 0. 0.0 when the frequency is below 1 or the half-life is not a finite number above zero.
double decay_score(std::int64_t frequency, std::int64_t last_seen_ms, double half_life_days,
                   std::int64_t now_ms) noexcept;

// The two halves of decay_score, for callers that keep the first: decay_score(f, l, h, n) equals
// decayed(decay_base(f), l, h, n) bit for bit when f >= 1.
double decay_base(std::int64_t frequency) noexcept;  // 1 + ln frequency
double decayed(double base, std::int64_t last_seen_ms, double half_life_days, std::int64_t now_ms) noexcept;

}  // namespace vesk_graph
