// frame over the socket: provenance, image path, text lines and retention end, and the refusals.
#include <gtest/gtest.h>

#include "reads_seed.h"
#include "vesk_proto/replies_memory.h"
#include "vesk_store/redact/outcome.h"

namespace vesk_daemon::testing {
namespace {

// 2,592,000,000 ms, that is 30 days; a frame's retention end is its capture time plus this.
constexpr std::int64_t kRetention = 2'592'000'000;

class FrameTest : public ReadsTest {};

// The image path is the data directory, then frames.noindex, then the seeded relative path. Lines
// come back in seeded order with their boxes.
TEST_F(FrameTest, AFrameIsAnsweredWithItsProvenanceImageAndLines) {
  const Window browser{.bundle_id = "com.browser", .app_name = "Browser", .title = "Docs",
                       .url = "https://docs.example/page"};
  const auto id = seed([&](Seed& s) {
    const FrameId f = s.frame(1'700'000'000'000, browser, "seg-1/1700000000000-1.heic");
    s.lines(f, {{.text = "first line", .x = 0.1, .y = 0.2, .w = 0.3, .h = 0.05},
                {.text = "second line", .x = 0.1, .y = 0.3, .w = 0.5, .h = 0.05}});
    return f;
  });
  const auto reply = send(Request::Frame{id.value});
  Response::Frame expected;
  expected.frame_id = id.value;
  expected.captured_at_ms = 1'700'000'000'000;
  expected.app_name = "Browser";
  expected.app_bundle_id = "com.browser";
  expected.window_title = "Docs";
  expected.document_url = "https://docs.example/page";
  expected.image_path = (home_.data_dir() / "frames.noindex" / "seg-1/1700000000000-1.heic").string();
  // 1,700,000,000,000 + 2,592,000,000 = 1,702,592,000,000.
  expected.expires_at_ms = 1'700'000'000'000 + kRetention;
  expected.lines = {{"first line", 0.1, 0.2, 0.3, 0.05}, {"second line", 0.1, 0.3, 0.5, 0.05}};
  EXPECT_EQ(reply, Response(expected)) << reply.debug();
}

TEST_F(FrameTest, AFrameWhosePixelsExpiredKeepsItsLinesAndRetentionEnd) {
  // Captured a minute more than the retention span ago, so its pixels are already due to expire.
  const std::int64_t captured = vesk_daemon::now_ms() - kRetention - 60'000;
  const auto id = seed([&](Seed& s) {
    const FrameId f = s.frame(captured, kEditor, "seg-1/old.heic");
    s.lines(f, {{.text = "still here", .w = 1.0, .h = 0.1}});
    // A cut-off of captured + 1 puts this frame before it, so its pixels are removed while its
    // lines stay.
    seeded(s.store().gc_retention(captured + 1, vesk_daemon::now_ms()), "gc_retention");
    return f;
  });
  const auto reply = send(Request::Frame{id.value});
  const auto* frame = reply.get_if<Response::Frame>();
  ASSERT_NE(frame, nullptr) << reply.debug();
  EXPECT_EQ(frame->image_path, std::nullopt);
  EXPECT_EQ(frame->redaction_reason, "retention");
  EXPECT_EQ(frame->expires_at_ms, captured + kRetention);
  ASSERT_EQ(frame->lines.size(), 1u);
  EXPECT_EQ(frame->lines[0].text, "still here");
}

TEST_F(FrameTest, RefusalsNameWhyNothingIsShown) {
  const auto vault = seed([&](Seed& s) { return s.frame(1'700'000'000'000, kVault, "seg-1/vault.heic"); });
  // The block is added after the frame was captured, and the frame is still refused.
  block_app("com.vault");
  struct Case {
    const char* name;
    std::int64_t frame;
    const char* error;
  };
  for (const Case& c : {Case{"unknown frame", 424242, "no such frame"},
                       Case{"application blocked after capture", vault.value, "a blocklist rule covers this frame"}}) {
    EXPECT_EQ(error_text(send(Request::Frame{c.frame})), c.error) << c.name;
  }
}

}  // namespace
}  // namespace vesk_daemon::testing
