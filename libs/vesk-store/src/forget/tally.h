#pragma once
// The counts a Forget and its preview share, taken over the sightings that are going: those on
// the frames or the messages being forgotten.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "vesk_sqlite/connection.h"
#include "vesk_base/try.h"
#include "vesk_store/error.h"
#include "vesk_types/ids.h"

namespace vesk_store::forget::detail {

// The anchors being forgotten, as id lists for statement text.
struct Going {
  std::string frame_ids;    // redact::ids of the frames
  std::string message_ids;  // redact::ids of the session messages
};

Going going_of(std::span<const vesk_types::FrameId> frames, std::span<const std::int64_t> messages);

struct Tally {
  std::uint64_t sightings = 0;            // going sightings, of nodes and of edges
  std::uint64_t touched = 0;              // distinct nodes with a going sighting
  std::uint64_t nodes_deleted = 0;        // touched nodes with no sighting that stays
  std::uint64_t kept_sightings_lost = 0;  // going sightings of nodes that keep another
};

Result<Tally> tally(vesk_sqlite::Connection& conn, const Going& going);

// What the frames being forgotten hold themselves: their recognised lines and stored image bytes.
struct FrameFootprint {
  std::uint64_t text_lines = 0;
  std::uint64_t image_bytes = 0;
};

Result<FrameFootprint> frame_footprint(vesk_sqlite::Connection& conn, const Going& going);

// A count from a statement whose id lists are written into its text.
Result<std::uint64_t> count(vesk_sqlite::Connection& conn, const std::string& sql);

// The distinct non-NULL values of a sightings anchor column (frame_id or session_message_id) over
// the node and every node merged into it, transitively; ascending. Unreadable rows are skipped.
Result<std::vector<std::int64_t>> kin_anchors(vesk_sqlite::Connection& conn, vesk_types::NodeId node,
                                              std::string_view column);

inline std::uint64_t minus_floor_zero(std::uint64_t a, std::uint64_t b) noexcept { return a > b ? a - b : 0; }

// A preview's counts over the going anchors, `frames` of them frames: what those frames hold and
// what the tally of their sightings says. `Counts` is a Forget's count record.
template <class Counts>
Result<void> fill_preview(vesk_sqlite::Connection& conn, const Going& going, std::size_t frames, Counts& c) {
  const auto t = VESK_TRY(tally(conn, going));
  const auto footprint = VESK_TRY(frame_footprint(conn, going));
  c.frames = frames;
  c.text_lines = footprint.text_lines;
  c.sightings = t.sightings;
  c.bytes_freed = static_cast<std::int64_t>(footprint.image_bytes);
  c.nodes_deleted = t.nodes_deleted;
  c.nodes_kept = minus_floor_zero(t.touched, t.nodes_deleted);
  c.kept_sightings_lost = t.kept_sightings_lost;
  return {};
}

}  // namespace vesk_store::forget::detail
