// Cutting the frames of a window into work sessions in one linear pass.

#include <cassert>
#include <cstddef>
#include <optional>
#include <utility>

#include "vesk_base/try.h"
#include "vesk_graph/session.h"

namespace vesk_graph::session {

namespace {

// The session being built, with the position of its last frame that is not a floor frame: the
// floor frames after it are cut off when it closes.
struct Open {
  Session session;
  std::size_t last_kept = 0;
};

void close(std::optional<Open>& open, std::vector<Session>& out) {
  if (!open) return;
  auto& frames = open->session.frame_ids;
  assert(open->last_kept < frames.size());
  frames.resize(open->last_kept + 1);
  out.push_back(std::move(open->session));
  open.reset();
}

}  // namespace

std::vector<Session> cut(std::span<const vesk_store::archive::FrameTrigger> frames, std::uint64_t max_floor_run) {
  std::vector<Session> out;
  std::optional<Open> open;
  std::uint64_t floor_run = 0;
  std::optional<std::int64_t> previous_segment;
  for (const auto& row : frames) {
    const bool floor = row.trigger_kind == kFloorTrigger;
    floor_run = floor ? floor_run + 1 : 0;
    const bool segment_changed = previous_segment && *previous_segment != row.segment_id;
    previous_segment = row.segment_id;
    if (segment_changed || floor_run > max_floor_run) {
      close(open, out);
      // A run too long ends the session and this floor frame belongs to none.
      if (!segment_changed) continue;
    }
    if (open) {
      open->session.frame_ids.push_back(row.frame);
      if (!floor) {
        open->last_kept = open->session.frame_ids.size() - 1;
        open->session.ended_at_ms = row.captured_at_ms;
      }
    } else if (!floor) {
      open.emplace(Open{Session{{row.frame}, row.captured_at_ms, row.captured_at_ms}, 0});
    }
  }
  close(open, out);
  return out;
}

vesk_store::Result<std::vector<Session>> segment(vesk_store::StoreReader& store, std::int64_t since_ms,
                                                 std::uint64_t max_floor_run) {
  const auto frames = VESK_TRY(store.frame_triggers_since(since_ms));
  return cut(frames, max_floor_run);
}

}  // namespace vesk_graph::session
