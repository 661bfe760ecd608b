/*
 * Gives the redaction tests a store whose frames directory is wiped and recreated before each
 * test, with one display and one open segment made in SetUp that every frame then joins. frame()
 * writes a real image file of the requested size under that directory before calling insert_frame,
 * so the file on disk, the pixel counter and the segment's byte count all start out agreeing;
 * image_path reads the stored rel_path back to find the file again. node() and sight() hang
 * knowledge on frames so that Forget has dependents to remove, and the scalar helpers read the
 * counters that redaction must lower.
 */
#pragma once
// The redaction tests' store: the shared one, with a private frames directory emptied before each
// test and builders for frames whose image files are really written into it.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "store_test_env.h"
#include "vesk_store/archive.h"
#include "vesk_store/archive/display_info.h"
#include "vesk_store/archive/new_frame.h"
#include "vesk_store/fsprivacy.h"
#include "vesk_store/knowledge/node.h"
#include "vesk_types/dedup_key.h"
#include "vesk_types/sighting.h"
#include "vesk_types/source_kind.h"

namespace vesk_store::testing {

// frame(), node() and sight() report failures with EXPECT and return -1 ids, so a broken builder
// fails the test without stopping it.
class RedactionTest : public SharedStoreTest {
 protected:
  void SetUp() override {
    SharedStoreTest::SetUp();
    if (HasFatalFailure()) return;
    std::error_code ec;
    // Errors are discarded because the directory may not exist yet; prepare_frames_dir then
    // recreates it.
    fs::remove_all(frames_dir(), ec);
    ASSERT_TRUE(fsprivacy::prepare_frames_dir(frames_dir()));
    // The display comes first because open_segment needs display_id_.
    display_id_ = display();
    segment_id_ = segment();
  }

  static const fs::path& frames_dir() { return store().frames_dir(); }

  std::int64_t pixel_counter() { return scalar("SELECT value FROM store_counters WHERE key = 'pixel_bytes_on_disk'"); }
  std::int64_t segment_bytes() {
    return scalar("SELECT bytes_on_disk FROM segments WHERE id = " + std::to_string(segment_id_));
  }
  // column is pasted into the SQL, so callers pass fixed column names; a failed query or a NULL
  // both give nullopt.
  std::optional<std::string> frame_text(vesk_types::FrameId frame, std::string_view column) {
    auto v = db().one<std::optional<std::string>>("SELECT " + std::string(column) + " FROM frames WHERE id = ?1",
                                                  frame.value);
    EXPECT_TRUE(v.has_value());
    return v && *v ? **v : std::nullopt;
  }

  std::int64_t display() {
    auto id = store().upsert_display(archive::DisplayInfo{.display_uuid = "display-a", .width_px = 1920,
                                                          .height_px = 1080},
                                     1);
    EXPECT_TRUE(id) << id.error().message();
    return id.value_or(-1);
  }
  std::int64_t segment() {
    auto id = store().open_segment(display_id_, 0, "seg");
    EXPECT_TRUE(id) << id.error().message();
    return id.value_or(-1);
  }

  // A frame captured at at_ms whose image of `bytes` bytes is written under rel_path (when given)
  // and recorded through insert_frame, as the capture pipeline does.
  vesk_types::FrameId frame(std::int64_t at_ms, std::optional<std::int64_t> bytes = std::nullopt,
                            std::optional<std::string> rel_path = std::nullopt) {
    archive::NewFrame f{.segment_id = segment_id_,
                        .captured_at_ms = at_ms,
                        .display_id = display_id_,
                        .src_width_px = 2880,
                        .src_height_px = 1800};
    if (bytes) {
      // For example frame(1000, 2500) writes 2500 bytes of 0x5a to seg/1000.jpg.
      const std::string rel = rel_path.value_or("seg/" + std::to_string(at_ms) + ".jpg");
      std::vector<std::byte> data(static_cast<std::size_t>(*bytes), std::byte{0x5a});
      auto written = fsprivacy::write_private_file(frames_dir() / rel, data);
      EXPECT_TRUE(written) << written.error().message();
      // The recorded size equals the bytes written, which keeps the counters and the file in step.
      f.image = archive::StoredImage{.rel_path = rel, .bytes = *bytes, .width_px = 1440, .height_px = 900,
                                     .format = archive::ImageFormat::jpeg};
    }
    auto id = store().insert_frame(f);
    EXPECT_TRUE(id) << id.error().message();
    return id.value_or(vesk_types::FrameId{-1});
  }
  // A frame without a stored rel_path gives an empty path.
  fs::path image_path(vesk_types::FrameId frame) {
    auto rel = frame_text(frame, "rel_path");
    return rel ? frames_dir() / *rel : fs::path{};
  }

  vesk_types::NodeId node(std::string_view label) {
    knowledge::NewNode n;
    n.node_type = "topic";
    n.label = std::string(label);
    auto id = store().upsert_node(n, 1);
    EXPECT_TRUE(id) << id.error().message();
    return id.value_or(vesk_types::NodeId{-1});
  }
  void sight(vesk_types::NodeId node, vesk_types::FrameId frame) {
    // The counter is static, so every dedup key in the process is distinct and no sighting is
    // merged into another.
    static int counter = 0;
    vesk_types::Sighting s{vesk_types::SightingTarget::node(node), vesk_types::SightingAnchor::frame(frame), 1,
                           vesk_types::SourceKind::ocr, "test-1", 1.0,
                           vesk_types::DedupKey::from_stored("k" + std::to_string(++counter))};
    auto r = store().record_sighting(s);
    ASSERT_TRUE(r) << r.error().message();
  }

  std::int64_t display_id_ = 0;
  std::int64_t segment_id_ = 0;
};

}  // namespace vesk_store::testing
