// A captured frame with recognised lines, filed straight into a test's store.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "vesk_store/archive/new_frame.h"
#include "vesk_store/archive/text_line.h"
#include "vesk_store/store.h"
#include "vesk_types/ids.h"

namespace vesk_daemon_test {

// A frame of the application captured at `at_ms` with the lines as recognised text.
inline vesk_types::FrameId seed_text_frame(vesk_store::Store& store, std::int64_t segment, std::int64_t display,
                                           std::int64_t at_ms, const std::vector<std::string>& lines,
                                           std::string bundle) {
  auto id = store.insert_frame(vesk_store::archive::NewFrame{.segment_id = segment,
                                                             .captured_at_ms = at_ms,
                                                             .display_id = display,
                                                             .app_bundle_id = std::move(bundle),
                                                             .app_name = "Editor",
                                                             .window_title = "notes",
                                                             .src_width_px = 1920,
                                                             .src_height_px = 1080});
  EXPECT_TRUE(id) << id.error().message();
  std::vector<vesk_store::archive::NewTextLine> text;
  for (std::size_t i = 0; i < lines.size(); ++i)
    text.push_back({.text = lines[i], .y = 0.01 * static_cast<double>(i), .w = 0.5, .h = 0.01});
  auto filed = store.insert_frame_text(*id, text, "test", at_ms);
  EXPECT_TRUE(filed) << filed.error().message();
  return *id;
}

}  // namespace vesk_daemon_test
