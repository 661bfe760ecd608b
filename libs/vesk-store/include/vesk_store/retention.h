#pragma once
// The value types of pixel accounting, retention and the orphan sweep.

#include <cstdint>

namespace vesk_store::retention {

// How long frame images are kept by the periodic retention pass: 30 days.
inline constexpr std::int64_t retention_window_ms = 2'592'000'000;
// The cap on stored images for the periodic budget pass: 5 GiB.
inline constexpr std::int64_t default_budget_bytes = 5'368'709'120;

// What the start-up sweep removed: image files no frame row names.
struct SweepResult {
  std::uint64_t files_removed = 0;
  std::int64_t bytes_freed = 0;

  friend bool operator==(const SweepResult&, const SweepResult&) = default;
};

}  // namespace vesk_store::retention
