#pragma once
// One captured frame to insert, built after its image file (if any) has been written.

#include <cstdint>
#include <optional>
#include <string>

#include "vesk_base/enum_table.h"
#include "vesk_types/trigger_kind.h"

namespace vesk_store::archive {

enum class ImageFormat : std::uint8_t { heic, jpeg };

// "heic" or "jpeg", as frames.image_format stores it.
inline constexpr auto image_formats = vesk_base::enum_table<ImageFormat>({
    {ImageFormat::heic, "heic"},
    {ImageFormat::jpeg, "jpeg"},
});

// The frame's pixels as written to disk. All or nothing: a frame has all of these or none.
struct StoredImage {
  std::string rel_path;  // relative to the frames directory
  std::int64_t bytes = 0;
  std::int64_t width_px = 0;  // stored size, after downscaling
  std::int64_t height_px = 0;
  ImageFormat format = ImageFormat::heic;
};

struct NewFrame {
  std::int64_t segment_id = 0;  // the open segment of the frame's display
  std::int64_t captured_at_ms = 0;
  std::int64_t display_id = 0;
  // Provenance of the topmost window on this display; the URL is already stripped of query and
  // fragment.
  std::optional<std::string> app_bundle_id = std::nullopt;
  std::optional<std::string> app_name = std::nullopt;
  std::optional<std::string> window_title = std::nullopt;
  std::optional<std::string> document_url = std::nullopt;
  vesk_types::TriggerKind trigger_kind = vesk_types::TriggerKind::periodic_floor;
  std::optional<StoredImage> image = std::nullopt;
  std::int64_t src_width_px = 0;  // native size the text recognition ran on
  std::int64_t src_height_px = 0;
  std::optional<std::int64_t> phash = std::nullopt;  // 64-bit perceptual hash
};

}  // namespace vesk_store::archive
