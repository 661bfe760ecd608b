// A sighting names exactly one target and one anchor.

#include "vesk_types/types.h"

#include <gtest/gtest.h>

namespace {

using namespace vesk_types;

TEST(Sighting, TargetAndAnchorCarryExactlyOneId) {
  Sighting s{
      .target = SightingTarget::edge(17),
      .anchor = SightingAnchor::frame(FrameId{4}),
      .observed_at_ms = 1'700'000'000'000,
      .source_kind = SourceKind::ocr,
      .extractor = "issue-keys/2",
      .confidence = 0.75,
      .dedup_key = DedupKey::compute("com.example.app", std::nullopt, 1'700'000'000'000, 300'000),
  };
  EXPECT_TRUE(s.target.is_edge());
  EXPECT_FALSE(s.target.is_node());
  EXPECT_EQ(s.target.edge_id(), 17);
  EXPECT_EQ(s.target.node_id(), std::nullopt);
  EXPECT_EQ(s.anchor.frame_id(), FrameId{4});
  EXPECT_EQ(s.anchor.session_message_id(), std::nullopt);

  auto node = SightingTarget::node(NodeId{17});
  EXPECT_EQ(node.node_id(), NodeId{17});
  EXPECT_EQ(node.edge_id(), std::nullopt);
  EXPECT_NE(node, s.target);  // same number, different kind of target

  auto message = SightingAnchor::session_message(4);
  EXPECT_TRUE(message.is_session_message());
  EXPECT_NE(message, s.anchor);

  Sighting copy = s;
  EXPECT_EQ(copy, s);
}

TEST(Provenance, OwnsItsTexts) {
  Provenance p{.app_bundle_id = "com.example.app", .document_url = "https://a.example/p",
               .trigger_kind = TriggerKind::manual};
  Provenance q = p;
  p.app_bundle_id->assign("changed");
  EXPECT_EQ(q.app_bundle_id, "com.example.app");
  EXPECT_EQ(q.window_title, std::nullopt);
  EXPECT_EQ(q.trigger_kind, TriggerKind::manual);
}

}  // namespace
