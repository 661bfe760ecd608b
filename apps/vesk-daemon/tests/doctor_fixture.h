#pragma once
// A HOME for the doctor's tests: the main database made by the store's own writer with its key in
// the HOME's file keychain, rows seeded through the writer, and a scripted daemon's replies.

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "install_fixture.h"
#include "vesk_daemon/keychain_wait.h"
#include "vesk_proto/response.h"
#include "vesk_store/archive/display_info.h"
#include "vesk_store/archive/new_frame.h"
#include "vesk_store/config.h"
#include "vesk_store/key.h"
#include "vesk_store/knowledge/node.h"
#include "vesk_store/store.h"
#include "vesk_store/testing.h"
#include "vesk_testing/scoped_env.h"
#include "vesk_types/blake3.h"
#include "vesk_types/sighting.h"

namespace vesk_daemon_test {

// Noon of a day, UTC: "today" began twelve hours earlier.
inline constexpr std::int64_t kDoctorNow = 1'700'049'600'000;
static_assert(kDoctorNow % 86'400'000 == 12 * 3'600'000);

using vesk_server::proto::Response;

// Every file and link under a folder by its path there: a file's size and digest, a link's
// target. Short enough to read when two of them differ.
inline std::map<std::string, std::string> file_digests(const fs::path& root) {
  std::map<std::string, std::string> entries;
  for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
    const std::string relative = it->path().lexically_relative(root).string();
    if (it->is_symlink()) {
      entries[relative] = "-> " + fs::read_symlink(it->path()).string();
    } else if (it->is_regular_file()) {
      const std::string bytes = file_text(it->path());
      const auto digest = vesk_types::Blake3().bytes(bytes).digest();
      entries[relative] = std::to_string(bytes.size()) + " bytes " + vesk_types::lower_hex(digest).substr(0, 16);
    }
  }
  return entries;
}

// A status reply with everything healthy: capturing, onboarded, both permissions, injection off.
inline Response::Status healthy_status() {
  Response::Status s;
  s.capturing = true;
  s.onboarded = true;
  s.screen_recording = true;
  s.accessibility = true;
  s.displays = 2;
  s.frames = 1200;
  s.nodes = 87;
  s.pixel_bytes = 157'286'400;  // 150.0 MB
  s.db_bytes = 3'250'586;      // 3.1 MB
  s.active_hours_today = 1.5;
  s.tiers = {{"answers", true, true}, {"embeddings", false, false}, {"relations", true, false}, {"profile", false, false}};
  return s;
}

// The rows healthy_status() gives from its counts to its active time.
inline const std::string kHealthyCountsToActive =
    "  displays 2   frames 1200   nodes 87\n"
    "\n\u2500\u2500 disk \u2500\u2500\n"
    "  pixels      150.0 MB / 5120 MB\n"
    "  database      3.1 MB (uncapped, managed)\n"
    "\n\u2500\u2500 today \u2500\u2500\n"
    "  active 1.50 h   (battery red line is reached at 4.04 h/day)\n";

// The daemon section of healthy_status() up to its injection row.
inline const std::string kHealthyRows =
    "  running, capture UP\n  screen recording yes   accessibility yes\n" + kHealthyCountsToActive;

// file_digests without the working files a read-only SQLite reader of a WAL database leaves beside
// it (an empty log and its index); the reader can make them but never take them away again.
// The database file itself stays in, as do the log's contents: an empty log is left out only.
inline std::map<std::string, std::string> content_digests(const fs::path& root) {
  auto entries = file_digests(root);
  std::erase_if(entries, [](const auto& entry) {
    const std::string_view path = entry.first;
    return path.ends_with(".db-shm") || (path.ends_with(".db-wal") && entry.second.starts_with("0 bytes "));
  });
  return entries;
}

class DoctorHome : public InstallFixture {
 protected:
  // The writer of user.db, made (with its key) on first use.
  vesk_store::Store& store() {
    if (!store_) {
      auto key = vesk_store::key::SqlKey::fetch_or_create(vesk_daemon::kMainStoreKeyService);
      EXPECT_TRUE(key) << (key ? "" : key.error().message());
      auto opened = vesk_store::Store::open_default(*key, kDoctorNow - 86'400'000);
      EXPECT_TRUE(opened) << (opened ? "" : opened.error().message());
      store_.emplace(std::move(*opened));
      display_ = ok(store_->upsert_display({.display_uuid = "display-1", .width_px = 10, .height_px = 10}, 0));
    }
    return *store_;
  }
  // Closes the writer, as a stopped daemon leaves the database.
  void close_store() { store_.reset(); }

  void onboarded() { ok(store().config_set(vesk_store::config::kOnboardingCompletedAt, "1", 0)); }
  void credential(std::string_view service) { ok(store().set_provider_credential(service, "secret", 0)); }

  // A capture segment of its own per session: a session never spans two segments.
  std::int64_t segment() { return ok(store().open_segment(display_, 0, "seg-" + std::to_string(++segments_))); }

  vesk_types::FrameId frame(std::int64_t segment, std::int64_t at_ms,
                            vesk_types::TriggerKind trigger = vesk_types::TriggerKind::app_switch) {
    vesk_store::archive::NewFrame f;
    f.segment_id = segment;
    f.display_id = display_;
    f.captured_at_ms = at_ms;
    f.trigger_kind = trigger;
    f.src_width_px = 10;
    f.src_height_px = 10;
    return ok(store().insert_frame(f));
  }

  vesk_types::NodeId node(std::string_view type, std::string_view label) {
    vesk_store::knowledge::NewNode n;
    n.node_type = std::string(type);
    n.label = std::string(label);
    return ok(store().upsert_node(n, 0));
  }

  void sight(vesk_types::NodeId node, vesk_types::FrameId frame, std::int64_t at_ms) {
    const vesk_types::Sighting s{vesk_types::SightingTarget::node(node),
                                 vesk_types::SightingAnchor::frame(frame),
                                 at_ms,
                                 vesk_types::SourceKind::ocr,
                                 "test-1",
                                 1.0,
                                 vesk_types::DedupKey::from_stored("k" + std::to_string(++sightings_))};
    ok(store().record_sighting(s));
  }

  // One work session at `at_ms` in a segment of its own, in which every node is sighted.
  void session_with(const std::vector<vesk_types::NodeId>& nodes, std::int64_t at_ms = kDoctorNow - 3'600'000) {
    const auto f = frame(segment(), at_ms);
    for (const auto n : nodes) sight(n, f, at_ms);
  }

  void sql(std::string_view batch) {
    auto r = vesk_store::testing::connection_of(store()).exec(batch);
    ASSERT_TRUE(r.has_value()) << r.error().message << "\nin: " << batch;
  }

  template <class T>
  static T ok(vesk_store::Result<T> r) {
    EXPECT_TRUE(r.has_value()) << (r ? "" : r.error().message());
    if (!r) return T{};
    return std::move(*r);
  }
  static void ok(vesk_store::Result<void> r) { EXPECT_TRUE(r.has_value()) << (r ? "" : r.error().message()); }

  // The answer endpoint and model come from the environment: fixed here.
  vesk_testing::ScopedEnv proxy_url_{"VESK_ANSWER_PROXY_URL", "http://127.0.0.1:9/v1/chat/completions"};
  vesk_testing::ScopedEnv proxy_model_{"VESK_ANSWER_PROXY_MODEL", "local-model"};

 private:
  std::optional<vesk_store::Store> store_;
  std::int64_t display_ = 0;
  std::size_t segments_ = 0;
  int sightings_ = 0;
};

}  // namespace vesk_daemon_test
