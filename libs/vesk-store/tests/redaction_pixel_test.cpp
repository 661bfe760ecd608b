// Pixel mode: the row stays as a tombstone, the counters come down once, the file goes after the
// commit, and a file that cannot be deleted is left for the start-up sweep.

#include "redaction_fixture.h"
#include "vesk_store/archive/ocr_state.h"
#include "vesk_store/redact/outcome.h"
#include "vesk_store/redact/reason.h"
#include "vesk_store/retention.h"

namespace vesk_store::testing {
namespace {

using redact::RedactionReason;
using redact::RedactOutcome;

class RedactionPixelTest : public RedactionTest {};

TEST_F(RedactionPixelTest, RemovesImageAndLowersBothCounters) {
  const auto frame = this->frame(1000, 120000);
  const auto path = image_path(frame);
  ASSERT_TRUE(fs::exists(path));
  ASSERT_EQ(pixel_counter(), 120000);
  ASSERT_EQ(segment_bytes(), 120000);

  auto out = store().redact(frame, false, RedactionReason::retention, 777);
  ASSERT_TRUE(out) << out.error().message();
  EXPECT_EQ(out->frames, 1u);
  EXPECT_EQ(out->file_removed, 1u);
  EXPECT_EQ(out->bytes_freed, 120000u);
  EXPECT_TRUE(out->touched_nodes.empty());
  EXPECT_EQ(out->text_lines + out->sightings + out->nodes_deleted + out->edges_deleted + out->aliases_deleted +
                out->blobs_deleted,
            0u);

  EXPECT_FALSE(fs::exists(path));
  EXPECT_EQ(frame_text(frame, "rel_path"), std::nullopt);
  EXPECT_EQ(frame_text(frame, "redaction_reason"), "retention");
  EXPECT_EQ(scalar("SELECT redacted_at_ms FROM frames WHERE id = " + std::to_string(frame.value)), 777);
  EXPECT_EQ(frame_text(frame, "ocr_state"), "purged");  // it was pending
  EXPECT_EQ(pixel_counter(), 0);
  EXPECT_EQ(segment_bytes(), 0);
}

TEST_F(RedactionPixelTest, SecondCallChangesNothing) {
  const auto frame = this->frame(1000, 300);
  this->frame(2000, 200);
  ASSERT_TRUE(store().redact(frame, false, RedactionReason::user, 5));
  auto again = store().redact(frame, false, RedactionReason::budget, 9);
  ASSERT_TRUE(again) << again.error().message();
  EXPECT_EQ(*again, RedactOutcome{});
  EXPECT_EQ(frame_text(frame, "redaction_reason"), "user");
  EXPECT_EQ(scalar("SELECT redacted_at_ms FROM frames WHERE id = " + std::to_string(frame.value)), 5);
  EXPECT_EQ(pixel_counter(), 200);
  EXPECT_EQ(segment_bytes(), 200);
}

TEST_F(RedactionPixelTest, FileAlreadyGoneIsNoError) {
  const auto frame = this->frame(1000, 400);
  fs::remove(image_path(frame));
  auto out = store().redact(frame, false, RedactionReason::user, 5);
  ASSERT_TRUE(out) << out.error().message();
  EXPECT_EQ(out->frames, 1u);
  EXPECT_EQ(out->file_removed, 0u);
  EXPECT_EQ(out->bytes_freed, 0u);
  EXPECT_EQ(frame_text(frame, "rel_path"), std::nullopt);
  EXPECT_EQ(pixel_counter(), 0);  // the recorded bytes leave the counter all the same
}

TEST_F(RedactionPixelTest, CountersNeverGoBelowZeroAndDoneStaysDone) {
  const auto frame = this->frame(1000, 500);
  ASSERT_TRUE(store().set_ocr_state(frame, archive::OcrState::done));
  exec("UPDATE store_counters SET value = 100 WHERE key = 'pixel_bytes_on_disk'");
  exec("UPDATE segments SET bytes_on_disk = 30");
  auto out = store().redact(frame, false, RedactionReason::blocklist_retro, 5);
  ASSERT_TRUE(out) << out.error().message();
  EXPECT_EQ(pixel_counter(), 0);
  EXPECT_EQ(segment_bytes(), 0);
  EXPECT_EQ(frame_text(frame, "ocr_state"), "done");
  EXPECT_EQ(frame_text(frame, "redaction_reason"), "blocklist_retro");
}

TEST_F(RedactionPixelTest, FrameWithoutImageIsMarkedButFreesNothing) {
  const auto frame = this->frame(1000);
  auto out = store().redact(frame, false, RedactionReason::policy_unavailable, 5);
  ASSERT_TRUE(out) << out.error().message();
  EXPECT_EQ(out->frames, 1u);
  EXPECT_EQ(out->file_removed, 0u);
  EXPECT_EQ(frame_text(frame, "redaction_reason"), "policy_unavailable");

  auto missing = store().redact(vesk_types::FrameId{999999}, false, RedactionReason::user, 5);
  ASSERT_TRUE(missing);
  EXPECT_EQ(*missing, RedactOutcome{});
}

// The row change is committed before the file is touched: when the deletion fails, the frame
// already names no image, and the leftover is an orphan that the start-up sweep reclaims.
TEST_F(RedactionPixelTest, FailedFileDeletionLeavesCommittedRowAndAnOrphan) {
  const auto frame = this->frame(1000, 64, std::string("seg/stuck.jpg"));
  const auto stuck = frames_dir() / "seg/stuck.jpg";
  // A non-empty directory in the image's place cannot be removed, whoever runs the test.
  fs::remove(stuck);
  fs::create_directories(stuck);
  ASSERT_TRUE(fsprivacy::write_private_file(stuck / "payload", std::vector<std::byte>(64)));

  auto out = store().redact(frame, false, RedactionReason::retention, 5);
  ASSERT_FALSE(out);
  EXPECT_TRUE(out.error().is<error::Io>()) << out.error().debug();
  EXPECT_EQ(frame_text(frame, "rel_path"), std::nullopt);
  EXPECT_EQ(frame_text(frame, "redaction_reason"), "retention");
  EXPECT_EQ(pixel_counter(), 0);

  auto swept = store().sweep_orphan_files();
  ASSERT_TRUE(swept) << swept.error().message();
  EXPECT_EQ(swept->files_removed, 1u);
  EXPECT_EQ(swept->bytes_freed, 64);
  EXPECT_FALSE(fs::exists(stuck / "payload"));
}

}  // namespace
}  // namespace vesk_store::testing
