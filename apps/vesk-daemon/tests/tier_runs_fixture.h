// A temporary HOME whose main database holds frames and nodes, for the previews and one-off runs
// of the hosted tiers: arranged through the writer, read by the runs through a read-only handle.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "cli_home_fixture.h"
#include "vesk_daemon/error.h"
#include "vesk_store/archive/display_info.h"
#include "frame_seed.h"
#include "vesk_store/archive/new_frame.h"
#include "vesk_store/archive/text_line.h"
#include "vesk_store/config.h"
#include "vesk_store/store.h"

namespace vesk_daemon_test {

// What a run printed and how it ended.
struct Printed {
  std::string out;
  vesk_daemon::Result<void> result;
};

// Runs `body` with a memory stream as its output.
inline Printed printed_by(const std::function<vesk_daemon::Result<void>(std::FILE*)>& body) {
  char* buffer = nullptr;
  std::size_t size = 0;
  std::FILE* out = ::open_memstream(&buffer, &size);
  EXPECT_NE(out, nullptr);
  auto result = body(out);
  std::fclose(out);
  std::string text(buffer, size);
  std::free(buffer);
  return Printed{std::move(text), std::move(result)};
}

class TierRunsHome : public CliHomeTest {
  // Open to the case tables of the tests, which arrange through it.
 public:
  void SetUp() override {
    CliHomeTest::SetUp();
    auto opened = store();
    ASSERT_TRUE(opened);
    writer_.emplace(std::move(*opened));
    auto display = writer().upsert_display(
        vesk_store::archive::DisplayInfo{.display_uuid = "display-a", .width_px = 1920, .height_px = 1080}, 1);
    ASSERT_TRUE(display);
    display_ = *display;
    auto segment = writer().open_segment(display_, 0, "seg");
    ASSERT_TRUE(segment);
    segment_ = *segment;
  }

  vesk_store::Store& writer() { return *writer_; }

  // The handle a run reads through, as the commands open it.
  vesk_store::StoreReader reader() {
    auto opened = vesk_store::StoreReader::open_readonly_default(*key_);
    EXPECT_TRUE(opened) << (opened ? "" : opened.error().message());
    return std::move(*opened);
  }

  void onboard() { ASSERT_TRUE(writer().config_set(vesk_store::config::kOnboardingCompletedAt, "1", 1)); }
  void set(std::string_view key, std::string_view value) { ASSERT_TRUE(writer().config_set(key, value, 1)); }
  void relate_credential(std::string_view value) {
    ASSERT_TRUE(writer().set_provider_credential("vesk.relate.provider", value, 1));
  }

  // A frame of the application captured at `at_ms` with the lines as recognised text.
  vesk_types::FrameId frame(std::int64_t at_ms, const std::vector<std::string>& lines,
                            std::string bundle = "com.editor") {
    return seed_text_frame(writer(), segment_, display_, at_ms, lines, std::move(bundle));
  }

  // A node read on the frame.
  vesk_types::NodeId node(std::string_view type, std::string_view label, vesk_types::FrameId on) {
    auto id = writer().create_node_from_reading(type, label, on, "test-reading", 0.9, wall_now_ms());
    EXPECT_TRUE(id) << id.error().message();
    return *id;
  }

  std::optional<vesk_store::Store> writer_;
  std::int64_t display_ = 0;
  std::int64_t segment_ = 0;
};

}  // namespace vesk_daemon_test
