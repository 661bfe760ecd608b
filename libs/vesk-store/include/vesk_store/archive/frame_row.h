#pragma once
// The pixel side of a frame as read back by Store::frame_row.

#include <cstdint>
#include <optional>
#include <string>

namespace vesk_store::archive {

struct FrameRow {
  std::int64_t captured_at_ms = 0;
  std::optional<std::string> rel_path;          // absent when the pixels are gone or never stored
  std::optional<std::string> redaction_reason;  // why the pixels were removed, when they were
  std::int64_t bytes = 0;                       // 0 when no size is stored

  friend bool operator==(const FrameRow&, const FrameRow&) = default;
};

}  // namespace vesk_store::archive
