#pragma once
// One keyed store per test suite (opening one costs a quarter of a second), emptied of archive rows
// before each test, and small builders for displays, segments and frames.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include <unistd.h>

#include "vesk_platform/keychain_fake.h"
#include "vesk_store/store.h"

namespace vesk_store::testing {

namespace fs = std::filesystem;

class ArchiveTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = fs::temp_directory_path() /
           ("vesk-archive-" + std::to_string(::getpid()) + "-" +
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
    // Children first: the foreign keys refuse the other order.
    auto r = store_->conn().exec(
        "DELETE FROM frame_reads; DELETE FROM frame_text; DELETE FROM text_blob; DELETE FROM frames; "
        "DELETE FROM segments; DELETE FROM displays; DELETE FROM capture_skip_counts; "
        "UPDATE store_counters SET value = 0 WHERE key = 'pixel_bytes_on_disk';");
    ASSERT_TRUE(r) << r.error().message;
  }

  static Store& store() { return *store_; }

  std::int64_t scalar(std::string_view sql) {
    auto v = store_->conn().one<std::int64_t>(sql);
    EXPECT_TRUE(v.has_value()) << (v ? "" : v.error().message) << "\nin: " << sql;
    return v && *v ? **v : -1;
  }
  std::int64_t pixel_counter() { return scalar("SELECT value FROM store_counters WHERE key = 'pixel_bytes_on_disk'"); }

  std::int64_t display(std::string_view uuid = "display-a") {
    auto id = store_->upsert_display(archive::DisplayInfo{.display_uuid = std::string(uuid), .width_px = 1920,
                                                          .height_px = 1080},
                                     1);
    EXPECT_TRUE(id) << id.error().message();
    return id.value_or(-1);
  }
  std::int64_t segment(std::int64_t display_id, std::int64_t started_at_ms = 0) {
    auto id = store_->open_segment(display_id, started_at_ms, "seg");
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
  vesk_types::FrameId frame(std::int64_t segment_id, std::int64_t display_id, std::int64_t at_ms,
                            std::optional<std::string> bundle = std::nullopt) {
    auto id = store_->insert_frame(new_frame(segment_id, display_id, at_ms, std::move(bundle)));
    EXPECT_TRUE(id) << id.error().message();
    return id.value_or(vesk_types::FrameId{-1});
  }

 private:
  inline static fs::path dir_;
  inline static std::optional<Store> store_;
};

}  // namespace vesk_store::testing
