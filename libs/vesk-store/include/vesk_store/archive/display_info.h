#pragma once
// A display as the capture side sees it, for Store::upsert_display.

#include <cstdint>
#include <optional>
#include <string>

namespace vesk_store::archive {

struct DisplayInfo {
  std::string display_uuid;                            // identity across re-plugging and restarts
  std::optional<std::int64_t> cg_display_id = std::nullopt;  // the system's number; advisory only
  std::optional<std::string> label = std::nullopt;
  std::int64_t width_px = 0;
  std::int64_t height_px = 0;
  double scale_factor = 1.0;  // points to pixels
  bool is_builtin = false;
};

}  // namespace vesk_store::archive
