#pragma once
// One keyed store per test suite, emptied of archive and knowledge rows before each test, with
// builders for frames whose image files are really written into the frames directory.

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <unistd.h>

#include "vesk_platform/keychain_fake.h"
#include "vesk_store/archive.h"
#include "vesk_store/fsprivacy.h"
#include "vesk_store/knowledge/node.h"
#include "vesk_store/store.h"
#include "vesk_types/sighting.h"

namespace vesk_store::testing {

namespace fs = std::filesystem;

class RedactionTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = fs::temp_directory_path() /
           ("vesk-redaction-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_suite()->name());
    fs::remove_all(dir_);
    vesk_platform::keychain::FakeKeychain keychain;
    auto key = key::SqlKey::fetch_or_create("vesk.store.user", keychain);
    ASSERT_TRUE(key);
    auto opened = Store::open(dir_ / "user.db", *key, 1);
    ASSERT_TRUE(opened) << opened.error().message();
    store_.emplace(std::move(*opened));
  }
  static void TearDownTestSuite() {
    store_.reset();
    fs::remove_all(dir_);
  }

  void SetUp() override {
    ASSERT_TRUE(store_.has_value());
    auto r = store_->conn().exec(
        "DELETE FROM merge_candidates; DELETE FROM node_aliases; DELETE FROM sightings; DELETE FROM edges; "
        "DELETE FROM nodes; DELETE FROM frame_reads; DELETE FROM frame_text; DELETE FROM text_blob; "
        "DELETE FROM frames; DELETE FROM segments; DELETE FROM displays; "
        "INSERT OR REPLACE INTO store_counters (key, value) VALUES ('pixel_bytes_on_disk', 0);");
    ASSERT_TRUE(r) << r.error().message;
    std::error_code ec;
    fs::remove_all(frames_dir(), ec);
    ASSERT_TRUE(fsprivacy::prepare_frames_dir(frames_dir()));
    display_id_ = display();
    segment_id_ = segment();
  }

  static Store& store() { return *store_; }
  static const fs::path& frames_dir() { return store_->frames_dir(); }

  std::int64_t scalar(std::string_view sql) {
    auto v = store_->conn().one<std::int64_t>(sql);
    EXPECT_TRUE(v.has_value()) << (v ? "" : v.error().message) << "\nin: " << sql;
    return v && *v ? **v : -1;
  }
  void exec(std::string_view sql) {
    auto r = store_->conn().exec(sql);
    ASSERT_TRUE(r) << r.error().message << "\nin: " << sql;
  }
  std::int64_t pixel_counter() { return scalar("SELECT value FROM store_counters WHERE key = 'pixel_bytes_on_disk'"); }
  std::int64_t segment_bytes() {
    return scalar("SELECT bytes_on_disk FROM segments WHERE id = " + std::to_string(segment_id_));
  }
  std::optional<std::string> frame_text(vesk_types::FrameId frame, std::string_view column) {
    auto v = store_->conn().one<std::optional<std::string>>(
        "SELECT " + std::string(column) + " FROM frames WHERE id = ?1", frame.value);
    EXPECT_TRUE(v.has_value());
    return v && *v ? **v : std::nullopt;
  }

  std::int64_t display() {
    auto id = store_->upsert_display(archive::DisplayInfo{.display_uuid = "display-a", .width_px = 1920,
                                                          .height_px = 1080},
                                     1);
    EXPECT_TRUE(id) << id.error().message();
    return id.value_or(-1);
  }
  std::int64_t segment() {
    auto id = store_->open_segment(display_id_, 0, "seg");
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
      const std::string rel = rel_path.value_or("seg/" + std::to_string(at_ms) + ".jpg");
      std::vector<std::byte> data(static_cast<std::size_t>(*bytes), std::byte{0x5a});
      auto written = fsprivacy::write_private_file(frames_dir() / rel, data);
      EXPECT_TRUE(written) << written.error().message();
      f.image = archive::StoredImage{.rel_path = rel, .bytes = *bytes, .width_px = 1440, .height_px = 900,
                                     .format = archive::ImageFormat::jpeg};
    }
    auto id = store_->insert_frame(f);
    EXPECT_TRUE(id) << id.error().message();
    return id.value_or(vesk_types::FrameId{-1});
  }
  fs::path image_path(vesk_types::FrameId frame) {
    auto rel = frame_text(frame, "rel_path");
    return rel ? frames_dir() / *rel : fs::path{};
  }

  vesk_types::NodeId node(std::string_view label) {
    knowledge::NewNode n;
    n.node_type = "topic";
    n.label = std::string(label);
    auto id = store_->upsert_node(n, 1);
    EXPECT_TRUE(id) << id.error().message();
    return id.value_or(vesk_types::NodeId{-1});
  }
  void sight(vesk_types::NodeId node, vesk_types::FrameId frame) {
    static int counter = 0;
    vesk_types::Sighting s{vesk_types::SightingTarget::node(node), vesk_types::SightingAnchor::frame(frame), 1,
                           vesk_types::SourceKind::ocr, "test-1", 1.0,
                           vesk_types::DedupKey::from_stored("k" + std::to_string(++counter))};
    auto r = store_->record_sighting(s);
    ASSERT_TRUE(r) << r.error().message();
  }

  std::int64_t display_id_ = 0;
  std::int64_t segment_id_ = 0;

 private:
  inline static fs::path dir_;
  inline static std::optional<Store> store_;
};

}  // namespace vesk_store::testing
