#pragma once
// Aggregate capture statistics: skip counts per reason and day, frames per application, the
// archive's size in rows, and the per-piece counts of file labels.

#include <cstdint>
#include <span>
#include <string>
#include <unordered_map>

namespace vesk_store::archive {

// One row of a day's skip counts.
struct SkipCount {
  std::string reason;  // the SkipReason's text
  std::int64_t count = 0;

  friend bool operator==(const SkipCount&, const SkipCount&) = default;
};

// Frames of one application within a time span.
struct AppCount {
  std::string label;  // the application's name, or its bundle identifier when it has none
  std::uint64_t count = 0;

  friend bool operator==(const AppCount&, const AppCount&) = default;
};

// How big the archive has grown, in rows: frames, stored text lines, and the distinct texts those
// lines share (a text seen on many frames is stored once).
struct GrowthCounts {
  std::int64_t frames = 0;
  std::int64_t text_rows = 0;
  std::int64_t distinct_texts = 0;

  friend bool operator==(const GrowthCounts&, const GrowthCounts&) = default;
};

// Each piece of a set of labels (split at "/", "-", "_", "." and space) mapped to the number of
// labels that contain it.
using SegmentCounts = std::unordered_map<std::string, std::uint64_t>;

// Counts, per piece, the labels that contain it; needs no database.
SegmentCounts segment_counts(std::span<const std::string> labels);

}  // namespace vesk_store::archive
