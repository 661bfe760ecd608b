#pragma once
// A fresh main database with frames of recognised text, for the relation batch, placement and
// lifecycle tests.

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "store_fixture.h"
#include "vesk_store/archive/display_info.h"
#include "frame_seed.h"
#include "vesk_store/archive/new_frame.h"
#include "vesk_store/archive/text_line.h"
#include "vesk_store/blocklist/blocklist.h"
#include "vesk_store/store.h"
#include "vesk_testing/temp_dir.h"
#include "vesk_types/ids.h"

namespace vesk_daemon_test {

inline constexpr std::string_view kExtractor = "relate-test";

class RelationsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto display = store_.upsert_display(vesk_store::archive::DisplayInfo{.display_uuid = "display-a",
                                                                          .width_px = 1920, .height_px = 1080},
                                         1);
    ASSERT_TRUE(display);
    display_ = *display;
    auto segment = store_.open_segment(display_, 0, "seg");
    ASSERT_TRUE(segment);
    segment_ = *segment;
  }

  // A frame of the application captured at `at_ms` with the lines as recognised text.
  vesk_types::FrameId frame(std::int64_t at_ms, const std::vector<std::string>& lines,
                            std::string bundle = "com.editor") {
    return seed_text_frame(store_, segment_, display_, at_ms, lines, std::move(bundle));
  }

  static vesk_store::blocklist::Blocklist blocking(std::string bundle_id) {
    return vesk_store::blocklist::Blocklist(
        {vesk_store::blocklist::Rule{.pattern = std::move(bundle_id), .kind = vesk_store::blocklist::RuleKind::bundle_id}});
  }

  vesk_testing::TempDir dir_;
  vesk_store::Store store_ = open_test_store(dir_);
  std::int64_t display_ = 0;
  std::int64_t segment_ = 0;
};

}  // namespace vesk_daemon_test
