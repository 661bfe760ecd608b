#pragma once
// The relation and merge tests' ground: the shared store with one display and its segment, the
// store's own edge upsert, and reads that also insist the row exists. The methods under test open
// their own transactions, so a test cannot run inside one.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "store_test_env.h"

namespace vesk_store::testing {

class RelationsStore : public SharedStoreTest {
 protected:
  void SetUp() override {
    SharedStoreTest::SetUp();
    if (HasFatalFailure()) return;
    display_with_segment();
  }

  // One integer; a missing row fails the test.
  static std::int64_t scalar(std::string_view query) {
    auto v = db().one<std::int64_t>(query);
    EXPECT_TRUE(v && *v) << (v ? "no row" : v.error().message) << "\nin: " << query;
    return v && *v ? **v : -1;
  }

  // One text, nullopt for NULL; a missing row fails the test.
  static std::optional<std::string> text(std::string_view query) {
    auto v = db().one<std::optional<std::string>>(query);
    EXPECT_TRUE(v && *v) << (v ? "no row" : v.error().message) << "\nin: " << query;
    return v && *v ? **v : std::nullopt;
  }

  // A sighting of a node on a frame, with a key of its own.
  static void sight_node(NodeId node, FrameId frame, std::int64_t at_ms = 1'000) {
    sighting({.node = node, .frame = frame, .at_ms = at_ms, .key = "n" + std::to_string(count_sightings())});
  }

  // A sighting of an edge on a frame, with a key of its own.
  static void sight_edge(std::int64_t edge, FrameId frame, std::int64_t at_ms, std::string_view extractor = "test-1") {
    sighting({.edge = edge,
              .frame = frame,
              .at_ms = at_ms,
              .extractor = std::string(extractor),
              .key = "e" + std::to_string(count_sightings())});
  }

  static std::int64_t edge(NodeId src, NodeId dst, std::string_view relation,
                           std::optional<std::string_view> metadata = std::nullopt) {
    auto id = store().upsert_edge(src, dst, relation, metadata, kNow);
    EXPECT_TRUE(id) << id.error().message();
    return id ? *id : -1;
  }

 private:
  static std::int64_t count_sightings() { return SharedStoreTest::scalar("SELECT COUNT(*) FROM sightings"); }
};

}  // namespace vesk_store::testing
