#pragma once
// The embeddings, interjection and open-item tests' ground: the shared store with one display and
// three frames, captured at 100, 200 and 300. The methods under test open their own transactions,
// so tests are not wrapped in one.

#include <cstdint>
#include <string>
#include <string_view>

#include "store_test_env.h"

namespace vesk_store::items_testing {

using testing::kNow;
using vesk_types::FrameId;
using vesk_types::NodeId;

class ItemsStore : public testing::SharedStoreTest {
 protected:
  void SetUp() override {
    SharedStoreTest::SetUp();
    if (HasFatalFailure()) return;
    display_with_segment();
    for (std::int64_t at_ms : {100, 200, 300}) frame(at_ms);
  }

  // A sighting of the node on the frame under the given deduplication key.
  static void sight(NodeId node, FrameId frame, std::string_view key) {
    sighting({.node = node, .frame = frame, .key = std::string(key)});
  }
};

}  // namespace vesk_store::items_testing
