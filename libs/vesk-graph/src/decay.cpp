// The decay score.

#include "vesk_graph/decay.h"

#include <cmath>
#include <limits>

namespace vesk_graph {

// Frequency 1 gives 1.0 and frequency 10 gives about 3.30; the log of 0 is minus infinity, so
// decay_score returns 0 before calling this for any frequency below 1.
double decay_base(std::int64_t frequency) noexcept { return 1.0 + std::log(static_cast<double>(frequency)); }

double decayed(double base, std::int64_t last_seen_ms, double half_life_days, std::int64_t now_ms) noexcept {
  // A half-life that is zero, negative, infinite or NaN scores 0 rather than dividing by it.
  if (!std::isfinite(half_life_days) || half_life_days <= 0.0) return 0.0;
  std::int64_t age_ms = 0;
  // Times far apart saturate instead of wrapping round.
  if (__builtin_sub_overflow(now_ms, last_seen_ms, &age_ms)) {
    age_ms = now_ms > last_seen_ms ? std::numeric_limits<std::int64_t>::max() : 0;
  }
  // A last sighting in the future counts as age 0, so the result never exceeds the base.
  if (age_ms < 0) age_ms = 0;
  const double age_days = static_cast<double>(age_ms) / kMsPerDay;
  // Halves every half-life: base 3.30, age 14 days and half-life 7 give 3.30 x 0.25 = 0.825.
  return base * std::exp2(-age_days / half_life_days);
}

double decay_score(std::int64_t frequency, std::int64_t last_seen_ms, double half_life_days,
                   std::int64_t now_ms) noexcept {
  if (frequency < 1) return 0.0;
  return decayed(decay_base(frequency), last_seen_ms, half_life_days, now_ms);
}

}  // namespace vesk_graph
