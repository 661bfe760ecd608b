#pragma once
// The archive tests' ground: the shared store, and displays, segments and frames made through the
// store's own archive methods.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "store_test_env.h"
#include "vesk_store/archive/display_info.h"
#include "vesk_store/archive/new_frame.h"

namespace vesk_store::testing {

class ArchiveTest : public SharedStoreTest {
 protected:
  static std::int64_t pixel_counter() {
    return scalar("SELECT value FROM store_counters WHERE key = 'pixel_bytes_on_disk'");
  }

  static std::int64_t display(std::string_view uuid = "display-a") {
    auto id = store().upsert_display(archive::DisplayInfo{.display_uuid = std::string(uuid), .width_px = 1920,
                                                          .height_px = 1080},
                                     1);
    EXPECT_TRUE(id) << id.error().message();
    return id.value_or(-1);
  }
  static std::int64_t segment(std::int64_t display_id, std::int64_t started_at_ms = 0) {
    auto id = store().open_segment(display_id, started_at_ms, "seg");
    EXPECT_TRUE(id) << id.error().message();
    return id.value_or(-1);
  }

  // A frame without pixels unless an image is given.
  static archive::NewFrame new_frame(std::int64_t segment_id, std::int64_t display_id, std::int64_t at_ms,
                                     std::optional<std::string> bundle = std::nullopt,
                                     std::optional<archive::StoredImage> image = std::nullopt) {
    return archive::NewFrame{.segment_id = segment_id,
                             .captured_at_ms = at_ms,
                             .display_id = display_id,
                             .app_bundle_id = std::move(bundle),
                             .image = std::move(image),
                             .src_width_px = 2880,
                             .src_height_px = 1800};
  }
  static vesk_types::FrameId frame(std::int64_t segment_id, std::int64_t display_id, std::int64_t at_ms,
                                   std::optional<std::string> bundle = std::nullopt) {
    auto id = store().insert_frame(new_frame(segment_id, display_id, at_ms, std::move(bundle)));
    EXPECT_TRUE(id) << id.error().message();
    return id.value_or(vesk_types::FrameId{-1});
  }
};

}  // namespace vesk_store::testing
