#pragma once
// Forgetting frames one at a time through the writer's redaction, adding what each took with it
// to a Forget's counts.

#include <cstdint>
#include <span>

#include "vesk_base/try.h"
#include "vesk_store/error.h"
#include "vesk_store/redact/outcome.h"
#include "vesk_store/redact/reason.h"
#include "vesk_store/store.h"
#include "vesk_types/ids.h"

namespace vesk_store::forget::detail {

// One transaction per frame keeps the writer from holding one across thousands of frames; the
// first failure ends it, and the frames before it stay forgotten. `Counts` is a Forget's count
// record (frames, text_lines, nodes_deleted, bytes_freed).
template <class Counts>
Result<void> forget_frames(Store& store, std::span<const vesk_types::FrameId> frames, std::int64_t now_ms,
                           Counts& counts) {
  for (const vesk_types::FrameId frame : frames) {
    const auto out = VESK_TRY(store.redact(frame, true, redact::RedactionReason::user, now_ms));
    counts.frames += out.frames;
    counts.text_lines += out.text_lines;
    counts.nodes_deleted += out.nodes_deleted;
    counts.bytes_freed += static_cast<std::int64_t>(out.bytes_freed);
  }
  return {};
}

}  // namespace vesk_store::forget::detail
