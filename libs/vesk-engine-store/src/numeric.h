#pragma once
// Conversions between the unsigned sizes of the interface and SQLite's signed integers.

#include <cstddef>
#include <cstdint>
#include <limits>

namespace vesk_engine_store::detail {

// Sizes beyond the signed range are stored as the largest signed value.
inline std::int64_t to_stored(std::size_t n) {
  constexpr auto max = static_cast<std::size_t>(std::numeric_limits<std::int64_t>::max());
  return n > max ? std::numeric_limits<std::int64_t>::max() : static_cast<std::int64_t>(n);
}

// A negative stored count reads as 0.
inline std::size_t to_size(std::int64_t n) { return n < 0 ? 0 : static_cast<std::size_t>(n); }

}  // namespace vesk_engine_store::detail
