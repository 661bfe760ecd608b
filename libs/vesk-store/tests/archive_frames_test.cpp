// Displays, capture segments and frames: offsets and counters that move with the frame row,
// segment closing, and the frame reads.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "archive_fixture.h"
#include "vesk_store/archive/close_reason.h"
#include "vesk_store/archive/display_info.h"
#include "vesk_store/archive/frame_row.h"
#include "vesk_store/archive/new_frame.h"
#include "vesk_store/archive/ocr_state.h"
#include "vesk_store/archive/text_line.h"
#include "vesk_types/provenance.h"
#include "vesk_types/trigger_kind.h"

namespace {

using vesk_store::archive::CloseReason;
using vesk_store::archive::FrameRow;
using vesk_store::archive::ImageFormat;
using vesk_store::archive::NewFrame;
using vesk_store::archive::OcrState;
using vesk_store::archive::StoredImage;
using vesk_types::FrameId;
using vesk_types::TriggerKind;

class ArchiveFrames : public vesk_store::testing::ArchiveTest {
 protected:
  std::int64_t offset_of(FrameId id) {
    return scalar("SELECT offset_index FROM frames WHERE id = " + std::to_string(id.value));
  }
  std::int64_t segment_value(std::int64_t segment_id, std::string_view column) {
    return scalar("SELECT " + std::string(column) + " FROM segments WHERE id = " + std::to_string(segment_id));
  }
};

TEST_F(ArchiveFrames, OffsetsCountersAndPixelBytesMoveWithTheFrame) {
  const auto d = display();
  const auto s = segment(d);
  const auto other = segment(d);

  auto with_image = new_frame(s, d, 100, "com.example.editor",
                              StoredImage{.rel_path = "seg/0.heic", .bytes = 4000, .width_px = 1440,
                                          .height_px = 900, .format = ImageFormat::heic});
  auto a = store().insert_frame(with_image);
  ASSERT_TRUE(a) << a.error().message();
  const FrameId b = frame(s, d, 200);
  with_image.image->format = ImageFormat::jpeg;
  with_image.image->bytes = 600;
  auto c = store().insert_frame(with_image);
  ASSERT_TRUE(c);
  const FrameId first_of_other = frame(other, d, 250);

  EXPECT_EQ(offset_of(*a), 0);
  EXPECT_EQ(offset_of(b), 1);
  EXPECT_EQ(offset_of(*c), 2);
  EXPECT_EQ(offset_of(first_of_other), 0);  // offsets are per segment
  EXPECT_LT(a->value, b.value);
  EXPECT_EQ(segment_value(s, "frame_count"), 3);
  EXPECT_EQ(segment_value(s, "bytes_on_disk"), 4600);
  EXPECT_EQ(segment_value(other, "frame_count"), 1);
  EXPECT_EQ(segment_value(other, "bytes_on_disk"), 0);
  EXPECT_EQ(pixel_counter(), 4600);
  EXPECT_EQ(scalar("SELECT count(*) FROM frames WHERE id = " + std::to_string(c->value) +
                   " AND image_format = 'jpeg' AND width_px = 1440 AND height_px = 900 AND src_width_px = 2880"),
            1);

  // A frame without pixels: no path, format or size; the stored size repeats the source size.
  EXPECT_EQ(scalar("SELECT count(*) FROM frames WHERE id = " + std::to_string(b.value) +
                   " AND rel_path IS NULL AND image_format IS NULL AND bytes IS NULL AND width_px = 2880"
                   " AND height_px = 1800 AND ocr_state = 'pending'"),
            1);
  EXPECT_EQ(store().frame_row(b).value(), (FrameRow{200, std::nullopt, std::nullopt, 0}));
  EXPECT_EQ(store().frame_row(*a).value(), (FrameRow{100, "seg/0.heic", std::nullopt, 4000}));

  // Deleting the highest offset frees it for the next frame of the segment.
  ASSERT_TRUE(db().execute("DELETE FROM frames WHERE id = ?1", c->value));
  EXPECT_EQ(offset_of(frame(s, d, 300)), 2);
  // A gap lower down is not reused: the next offset follows the highest.
  ASSERT_TRUE(db().execute("DELETE FROM frames WHERE id = ?1", b.value));
  EXPECT_EQ(offset_of(frame(s, d, 400)), 3);
}

TEST_F(ArchiveFrames, AFailedInsertMovesNoCounter) {
  const auto d = display();
  const auto s = segment(d);
  frame(s, d, 100);
  const std::int64_t frames_before = scalar("SELECT count(*) FROM frames");

  struct Case {
    std::string name;
    NewFrame frame;
  };
  const std::vector<Case> cases = {
      {"segment that does not exist", new_frame(s + 1000, d, 200, std::nullopt,
                                                StoredImage{.rel_path = "x", .bytes = 10, .width_px = 1, .height_px = 1})},
      {"display that does not exist", new_frame(s, d + 1000, 200, std::nullopt,
                                                StoredImage{.rel_path = "x", .bytes = 10, .width_px = 1, .height_px = 1})},
      {"negative size", new_frame(s, d, 200, std::nullopt,
                                  StoredImage{.rel_path = "x", .bytes = -10, .width_px = 1, .height_px = 1})},
      {"zero stored width", new_frame(s, d, 200, std::nullopt,
                                      StoredImage{.rel_path = "x", .bytes = 10, .width_px = 0, .height_px = 1})},
  };
  for (const auto& c : cases) {
    auto r = store().insert_frame(c.frame);
    ASSERT_FALSE(r) << c.name;
    EXPECT_TRUE(r.error().is<vesk_store::error::Sqlite>()) << c.name;
    EXPECT_EQ(scalar("SELECT count(*) FROM frames"), frames_before) << c.name;
    EXPECT_EQ(segment_value(s, "frame_count"), 1) << c.name;
    EXPECT_EQ(segment_value(s, "bytes_on_disk"), 0) << c.name;
    EXPECT_EQ(pixel_counter(), 0) << c.name;
    EXPECT_TRUE(db().autocommit()) << c.name;  // nothing left open
  }
}

TEST_F(ArchiveFrames, UpsertingADisplayKeepsItsFirstSighting) {
  vesk_store::archive::DisplayInfo info{.display_uuid = "uuid-1", .cg_display_id = 1, .label = "Built-in",
                                        .width_px = 3024, .height_px = 1964, .scale_factor = 2.0,
                                        .is_builtin = true};
  auto first = store().upsert_display(info, 1000);
  ASSERT_TRUE(first);
  info.label = "Studio Display";
  info.cg_display_id = 7;
  info.width_px = 5120;
  info.is_builtin = false;
  auto second = store().upsert_display(info, 2000);
  ASSERT_TRUE(second);
  EXPECT_EQ(*first, *second);
  auto other = store().upsert_display(vesk_store::archive::DisplayInfo{.display_uuid = "uuid-2", .width_px = 1,
                                                                       .height_px = 1},
                                      3000);
  ASSERT_TRUE(other);
  EXPECT_NE(*other, *first);

  using Row = std::tuple<std::optional<std::string>, std::int64_t, std::int64_t, std::int64_t, std::int64_t, std::int64_t>;
  auto row = db().one<Row>(
      "SELECT label, cg_display_id, width_px, is_builtin, first_seen_ms, last_seen_ms FROM displays WHERE id = ?1",
      *first);
  ASSERT_TRUE(row && *row);
  EXPECT_EQ(**row, (Row{"Studio Display", 7, 5120, 1, 1000, 2000}));

  // The table's checks still apply.
  EXPECT_FALSE(store().upsert_display(vesk_store::archive::DisplayInfo{.display_uuid = "uuid-3", .width_px = 0,
                                                                       .height_px = 1},
                                      1));
}

TEST_F(ArchiveFrames, SegmentsCloseOnceAndStaleOnesAtTheirLastFrame) {
  const auto d = display();
  using Row = std::tuple<std::optional<std::int64_t>, std::optional<std::string>>;
  auto closing = [&](std::int64_t id) {
    return db().one<Row>("SELECT ended_at_ms, closed_reason FROM segments WHERE id = ?1", id).value().value();
  };

  const auto s = segment(d, 500);
  auto opened = db().one<std::string>("SELECT container_kind FROM segments WHERE id = ?1", s);
  EXPECT_EQ(opened.value(), "files");
  ASSERT_TRUE(store().close_segment(s, 900, CloseReason::lock));
  ASSERT_TRUE(store().close_segment(s, 1200, CloseReason::sleep));  // already closed: unchanged
  EXPECT_EQ(closing(s), (Row{900, "lock"}));
  EXPECT_TRUE(store().close_segment(s + 999, 1200, CloseReason::rotate));  // no such segment

  const auto early = segment(d, 500);
  auto refused = store().close_segment(early, 499, CloseReason::rotate);
  ASSERT_FALSE(refused);
  EXPECT_TRUE(refused.error().is<vesk_store::error::Sqlite>());
  EXPECT_EQ(closing(early), (Row{std::nullopt, std::nullopt}));

  // Start-up recovery.
  const auto with_frames = segment(d, 100);
  frame(with_frames, d, 1000);
  frame(with_frames, d, 5000);
  frame(with_frames, d, 3000);
  const auto empty = segment(d, 700);
  // A frame stamped before its segment's start (the clock stepped back) must not make the
  // recovery fail: the segment ends at its start.
  const auto clock_went_back = segment(d, 10'000);
  frame(clock_went_back, d, 9'000);

  auto closed = store().close_stale_segments();
  ASSERT_TRUE(closed) << closed.error().message();
  EXPECT_EQ(*closed, 4u);  // early, with_frames, empty, clock_went_back
  EXPECT_EQ(closing(with_frames), (Row{5000, "shutdown"}));
  EXPECT_EQ(closing(empty), (Row{700, "shutdown"}));
  EXPECT_EQ(closing(early), (Row{500, "shutdown"}));
  EXPECT_EQ(closing(clock_went_back), (Row{10'000, "shutdown"}));
  EXPECT_EQ(closing(s), (Row{900, "lock"}));
  EXPECT_EQ(store().close_stale_segments().value(), 0u);
}

TEST_F(ArchiveFrames, ProvenanceAndOcrStateReadBack) {
  const auto d = display();
  const auto s = segment(d);
  auto f = new_frame(s, d, 1234, "com.example.browser");
  f.app_name = "Browser";
  f.window_title = "Docs — Browser";
  f.document_url = "https://example.com/docs";
  f.trigger_kind = TriggerKind::app_switch;
  f.phash = -5;
  auto id = store().insert_frame(f);
  ASSERT_TRUE(id);

  auto provenance = store().frame_provenance(*id);
  ASSERT_TRUE(provenance && *provenance);
  EXPECT_EQ(**provenance, (vesk_types::Provenance{"com.example.browser", "Browser", "Docs — Browser",
                                                  "https://example.com/docs", TriggerKind::app_switch}));
  const FrameId bare = frame(s, d, 1300);
  EXPECT_EQ(store().frame_provenance(bare).value(),
            (vesk_types::Provenance{.trigger_kind = TriggerKind::periodic_floor}));
  EXPECT_EQ(store().frame_captured_at(*id).value(), 1234);
  EXPECT_EQ(scalar("SELECT phash FROM frames WHERE id = " + std::to_string(id->value)), -5);

  const FrameId missing{id->value + 1000};
  EXPECT_EQ(store().frame_provenance(missing).value(), std::nullopt);
  EXPECT_EQ(store().frame_captured_at(missing).value(), std::nullopt);
  EXPECT_EQ(store().frame_row(missing).value(), std::nullopt);

  ASSERT_TRUE(store().set_ocr_state(*id, OcrState::failed));
  EXPECT_EQ(db().one<std::string>("SELECT ocr_state FROM frames WHERE id = ?1", id->value).value(), "failed");
  EXPECT_TRUE(store().set_ocr_state(missing, OcrState::done));
}

TEST_F(ArchiveFrames, LatestScreenFramesTakeTheNewestPerDisplayInTheLastMinute) {
  const std::int64_t now = 1'000'000;
  const auto d1 = display("one");
  const auto d2 = display("two");
  const auto d3 = display("three");
  const auto d4 = display("four");
  const auto s1 = segment(d1), s2 = segment(d2), s3 = segment(d3), s4 = segment(d4);

  // Display one: two frames in the same millisecond; the higher id wins.
  frame(s1, d1, now - 10);
  frame(s1, d1, now - 5);
  const FrameId d1_winner = frame(s1, d1, now - 5);
  frame(s1, d1, now + 1);  // after now: not on screen yet
  // Display two: only our own application in the window, and a frame exactly a minute old.
  const FrameId d2_edge = frame(s2, d2, now - 60'000);
  frame(s2, d2, now - 100, "com.vesk.app");
  frame(s2, d2, now - 90, "com.qiv.app");
  frame(s2, d2, now - 80, "com.qiv.daemon");
  // Display three: one frame just too old.
  frame(s3, d3, now - 60'001);
  // Display four: a frame with no bundle identifier qualifies.
  const FrameId d4_frame = frame(s4, d4, now - 30'000);

  auto latest = store().latest_screen_frames(now);
  ASSERT_TRUE(latest) << latest.error().message();
  std::vector<FrameId> expected = {d1_winner, d2_edge, d4_frame};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(*latest, expected);
  EXPECT_EQ(store().latest_screen_frames(0).value(), std::vector<FrameId>{});
}

TEST_F(ArchiveFrames, ReadsAreRecordedOncePerExtractor) {
  const auto d = display();
  const auto s = segment(d);
  const FrameId older = frame(s, d, 100);
  const FrameId newer = frame(s, d, 300);
  const FrameId middle = frame(s, d, 200);
  const FrameId no_text = frame(s, d, 400);
  const std::vector<vesk_store::archive::NewTextLine> line = {{.text = "hello there", .w = 0.5, .h = 0.1}};
  for (FrameId f : {older, newer, middle}) ASSERT_TRUE(store().insert_frame_text(f, line, "vision-1", 1));

  // Only frames with text, newest first, at most `limit`.
  EXPECT_EQ(store().frames_unread_by("relate-1", 10).value(), (std::vector<FrameId>{newer, middle, older}));
  EXPECT_EQ(store().frames_unread_by("relate-1", 2).value(), (std::vector<FrameId>{newer, middle}));
  EXPECT_EQ(store().frames_unread_by("relate-1", 0).value(), std::vector<FrameId>{});

  ASSERT_TRUE(store().mark_frames_read(std::vector<FrameId>{}, "relate-1", 5));
  EXPECT_EQ(scalar("SELECT count(*) FROM frame_reads"), 0);
  ASSERT_TRUE(store().mark_frames_read(std::vector<FrameId>{newer, newer, no_text}, "relate-1", 10));
  ASSERT_TRUE(store().mark_frames_read(std::vector<FrameId>{newer}, "relate-1", 20));
  EXPECT_EQ(scalar("SELECT read_at_ms FROM frame_reads WHERE frame_id = " + std::to_string(newer.value)), 10);
  EXPECT_EQ(store().frames_unread_by("relate-1", 10).value(), (std::vector<FrameId>{middle, older}));
  EXPECT_EQ(store().frames_unread_by("relate-2", 10).value(), (std::vector<FrameId>{newer, middle, older}));

  // One frame that no longer exists refuses the whole batch.
  auto refused = store().mark_frames_read(std::vector<FrameId>{middle, FrameId{no_text.value + 1000}}, "relate-1", 30);
  ASSERT_FALSE(refused);
  EXPECT_TRUE(refused.error().is<vesk_store::error::Sqlite>());
  EXPECT_EQ(store().frames_unread_by("relate-1", 10).value(), (std::vector<FrameId>{middle, older}));
  EXPECT_TRUE(db().autocommit());
}

}  // namespace
