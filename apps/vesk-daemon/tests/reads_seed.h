// Seeding the main database for the handler's read tests: frames with their window, nodes with
// sightings, relations, profiles and proposals, written through the store's own writers on the
// loop thread; and the privacy rules and ranking cache the handler reads.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "handler_fixture.h"
#include "seed_basics.h"
#include "vesk_daemon/clock.h"
#include "vesk_graph/ranking_cache.h"
#include "vesk_store/archive/display_info.h"
#include "vesk_store/archive/new_frame.h"
#include "vesk_store/archive/text_line.h"
#include "vesk_store/blocklist/rule.h"
#include "vesk_store/knowledge/node.h"
#include "vesk_store/merges/merge_outcome.h"
#include "vesk_store/merges/proposal.h"
#include "vesk_store/store.h"
#include "vesk_types/types.h"

namespace vesk_daemon::testing {

using vesk_types::FrameId;
using vesk_types::NodeId;

// Writes through the loop's writer; use it only inside on_loop.
class Seed {
 public:
  explicit Seed(vesk_store::Store& store) : store_(store) {
    display_ = seeded(store_.upsert_display({.display_uuid = "display-1", .width_px = 10, .height_px = 10}, 0),
                      "upsert_display");
    segment_ = seeded(store_.open_segment(display_, 0, "seg-1"), "open_segment");
  }

  vesk_store::Store& store() { return store_; }

  // A frame showing `w`; with `image`, an image file of that many bytes at that path relative to
  // the frames directory.
  FrameId frame(std::int64_t at_ms, const Window& w = kEditor, std::optional<std::string> image = std::nullopt,
                std::int64_t bytes = 100) {
    vesk_store::archive::NewFrame f;
    f.segment_id = segment_;
    f.display_id = display_;
    f.captured_at_ms = at_ms;
    f.app_bundle_id = w.bundle_id;
    f.app_name = w.app_name;
    f.window_title = w.title;
    f.document_url = w.url;
    f.src_width_px = 10;
    f.src_height_px = 10;
    if (image) {
      const std::filesystem::path file = store_.frames_dir() / *image;
      std::filesystem::create_directories(file.parent_path());
      std::ofstream(file, std::ios::binary) << std::string(static_cast<std::size_t>(bytes), 'x');
      f.image = vesk_store::archive::StoredImage{.rel_path = *image, .bytes = bytes, .width_px = 10, .height_px = 10};
    }
    return seeded(store_.insert_frame(f), "insert_frame");
  }

  void lines(FrameId frame, const std::vector<vesk_store::archive::NewTextLine>& rows) {
    seeded(store_.insert_frame_text(frame, rows, "test", 0), "insert_frame_text");
  }

  NodeId node(std::string_view type, std::string_view label) {
    vesk_store::knowledge::NewNode n;
    n.node_type = std::string(type);
    n.label = std::string(label);
    return seeded(store_.upsert_node(n, 0), "upsert_node");
  }

  void sight(NodeId node, FrameId frame, std::int64_t at_ms) {
    const vesk_types::Sighting s{vesk_types::SightingTarget::node(node), vesk_types::SightingAnchor::frame(frame),
                                 at_ms, vesk_types::SourceKind::ocr, "test-1", 1.0,
                                 vesk_types::DedupKey::from_stored("k" + std::to_string(++keys_))};
    const auto id = seeded(store_.record_sighting(s), "record_sighting");
    EXPECT_TRUE(id.has_value()) << "sighting refused as a duplicate";
  }

  // `count` sightings on frames of their own showing `w`, one a minute back from `newest_ms`;
  // gives the frames, newest first.
  std::vector<FrameId> sightings(NodeId node, int count, std::int64_t newest_ms, const Window& w = kEditor) {
    std::vector<FrameId> frames;
    for (int i = 0; i < count; ++i) {
      const std::int64_t at = newest_ms - i * 60'000;
      frames.push_back(frame(at, w));
      sight(node, frames.back(), at);
    }
    return frames;
  }

  // A node of its own with `count` sightings showing `w`.
  NodeId seen(std::string_view type, std::string_view label, int count, std::int64_t newest_ms,
              const Window& w = kEditor) {
    const NodeId n = node(type, label);
    sightings(n, count, newest_ms, w);
    return n;
  }

  // The edge src -> dst, seen on each of the frames; gives its id.
  std::int64_t edge(NodeId src, NodeId dst, std::string_view relation, const std::vector<FrameId>& frames,
                    std::optional<std::string_view> metadata = std::nullopt) {
    const auto id = seeded(store_.upsert_edge(src, dst, relation, metadata, 0), "upsert_edge");
    for (const FrameId f : frames) {
      seeded(store_.upsert_edge_with_sighting(src, dst, relation, metadata, f, 1.0, "test-relate", 0),
             "upsert_edge_with_sighting");
    }
    return id;
  }

  // Merges `absorbed` into `keep` the way an accepted proposal does.
  void merge(NodeId keep, NodeId absorbed) {
    seeded(store_.propose_merge(keep, absorbed, "alias", 1.0, 0), "propose_merge");
    for (const auto& p : seeded(store_.open_proposals(1000), "open_proposals")) {
      if (!(p.a_id == std::min(keep, absorbed) && p.b_id == std::max(keep, absorbed))) continue;
      const auto outcome = store_.accept_merge(p.id, keep, 0);
      ASSERT_TRUE(outcome) << outcome.error().message();
      EXPECT_TRUE(outcome->is<vesk_store::knowledge::MergeOutcome::Merged>());
      return;
    }
    ADD_FAILURE() << "no proposal to accept";
  }

  void config(std::string_view key, std::string_view value) {
    seeded(store_.config_set(key, value, vesk_daemon::now_ms()), "config_set");
  }

 private:
  vesk_store::Store& store_;
  std::int64_t display_ = 0;
  std::int64_t segment_ = 0;
  int keys_ = 0;
};

// The handler over a database the test seeds, with the privacy rules and ranking it reads.
class ReadsTest : public HandlerTest {
 protected:
  // The wall clock when the test began; seeded times count back from it.
  const std::int64_t now_ = vesk_daemon::now_ms();

  // Runs `body` with a Seed on the loop thread and gives its result.
  template <class F>
  auto seed(F body) {
    return on_loop([&](Daemon& d) {
      Seed s(d.store);
      return body(s);
    });
  }

  // The ranking cache warmed from what is stored now, as the loop's re-warm does.
  void warm() {
    on_loop([&](Daemon& d) {
      auto cache = vesk_graph::RankingCache::warm(d.store);
      ASSERT_TRUE(cache) << cache.error().message();
      auto held = shared_->ranking.lock();
      ASSERT_TRUE(held);
      **held = std::move(*cache);
    });
  }

  // The privacy rules the handler decides with from now on: one blocked application.
  void block_app(std::string bundle_id) {
    std::vector<vesk_store::blocklist::Rule> rules{
        {.pattern = std::move(bundle_id), .kind = vesk_store::blocklist::RuleKind::bundle_id}};
    auto held = shared_->blocklist.lock();
    ASSERT_TRUE(held);
    **held = std::make_shared<const vesk_store::blocklist::Blocklist>(std::move(rules));
  }

  // Marks the item as a holder that left by an exception would.
  template <class T>
  static void poison(vesk_base::Guarded<T>& guarded) {
    try {
      auto held = guarded.lock();
      ASSERT_TRUE(held);
      throw std::runtime_error("a holder failed");
    } catch (const std::runtime_error&) {
    }
    ASSERT_TRUE(guarded.is_poisoned());
  }
};

}  // namespace vesk_daemon::testing
