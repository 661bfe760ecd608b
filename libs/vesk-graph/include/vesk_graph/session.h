#pragma once
// Work sessions: stretches of consecutive frames of one capture segment that began for a reason
// of their own (any trigger but the periodic floor) and end when the segment changes or when
// nothing but periodic-floor frames came for too long. Computed on demand, never stored.

#include <cstdint>
#include <span>
#include <vector>

#include "vesk_store/archive/frame_trigger.h"
#include "vesk_store/error.h"
#include "vesk_store/store.h"
#include "vesk_types/ids.h"

namespace vesk_graph::session {

// The trigger text of frames taken only because time passed.
inline constexpr std::string_view kFloorTrigger = "periodic_floor";

struct Session {
  // In reading order (capture time, then id); never empty; first and last are not floor frames.
  std::vector<vesk_types::FrameId> frame_ids;
  std::int64_t started_at_ms = 0;  // capture time of the first frame
  std::int64_t ended_at_ms = 0;    // capture time of the last frame

  friend bool operator==(const Session&, const Session&) = default;
};

// Cuts the frames, given in reading order, into sessions holding runs of at most `max_floor_run`
// periodic-floor frames; in the order they were closed, which is the order of their first frames.
std::vector<Session> cut(std::span<const vesk_store::archive::FrameTrigger> frames, std::uint64_t max_floor_run);

// The sessions of the frames captured at or after `since_ms`. Only reads, with any handle.
vesk_store::Result<std::vector<Session>> segment(vesk_store::StoreReader& store, std::int64_t since_ms,
                                                 std::uint64_t max_floor_run);

}  // namespace vesk_graph::session
