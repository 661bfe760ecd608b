#pragma once
// A frame as work sessions are cut from it: when it was taken, why, and in which capture segment.

#include <cstdint>
#include <string>

#include "vesk_types/ids.h"

namespace vesk_store::archive {

struct FrameTrigger {
  vesk_types::FrameId frame;
  std::int64_t captured_at_ms = 0;
  std::string trigger_kind;  // as stored: "app_switch", "periodic_floor", ...
  std::int64_t segment_id = 0;

  friend bool operator==(const FrameTrigger&, const FrameTrigger&) = default;
};

}  // namespace vesk_store::archive
