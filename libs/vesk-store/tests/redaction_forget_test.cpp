// Forget mode: the frame and what hung on it alone go in one transaction, shared things stay, and
// a failure leaves everything, file included, as it was.

#include <algorithm>

#include "redaction_fixture.h"
#include "vesk_store/archive/text_line.h"
#include "vesk_store/knowledge/node.h"
#include "vesk_store/redact/outcome.h"
#include "vesk_store/redact/reason.h"

namespace vesk_store::testing {
namespace {

using redact::RedactionReason;
using redact::RedactOutcome;

class RedactionForgetTest : public RedactionTest {
 protected:
  // The default condition "1" counts every row.
  std::int64_t count(std::string_view table, std::string_view where = "1") {
    return scalar("SELECT count(*) FROM " + std::string(table) + " WHERE " + std::string(where));
  }
  void lines(vesk_types::FrameId frame, std::vector<std::string> texts) {
    std::vector<archive::NewTextLine> v;
    for (auto& t : texts) v.push_back(archive::NewTextLine{.text = t, .w = 0.1, .h = 0.1});
    auto r = store().insert_frame_text(frame, v, "test", 1);
    ASSERT_TRUE(r) << r.error().message();
  }
};

TEST_F(RedactionForgetTest, RemovesFrameAndWhatOnlyItKeptAlive) {
  // The Forget target has 2500 bytes; the kept frame, 100.
  const auto gone = frame(1000, 2500);
  const auto kept = frame(2000, 100);
  // "shared line" is also on the kept frame, so its blob must survive.
  lines(gone, {"only on the forgotten frame", "shared line"});
  lines(kept, {"shared line"});

  const auto lonely = node("lonely");  // seen only on the forgotten frame
  const auto shared = node("shared");  // seen on both frames
  sight(lonely, gone);
  sight(shared, gone);
  sight(shared, kept);
  // Adds an edge between the two nodes plus a third sighting, anchored on the frame to forget.
  ASSERT_TRUE(store().upsert_edge_with_sighting(shared, lonely, "mentions", std::nullopt, gone, 0.9, "test", 1));
  // The observed alias names the forgotten frame as its source and is deleted; the user alias
  // survives with its source cleared (checked below).
  ASSERT_TRUE(store().add_alias(shared, "seen here", knowledge::AliasKind::observed, gone, 1));
  ASSERT_TRUE(store().add_alias(shared, "typed by user", knowledge::AliasKind::user, gone, 1));
  const auto path = image_path(gone);
  const auto counter_before = pixel_counter();
  const auto segment_before = segment_bytes();

  // true selects Forget mode.
  auto out = store().redact(gone, true, RedactionReason::user, 50);
  ASSERT_TRUE(out) << out.error().message();
  auto touched = out->touched_nodes;
  std::sort(touched.begin(), touched.end());
  auto expected_nodes = std::vector{lonely, shared};
  std::sort(expected_nodes.begin(), expected_nodes.end());
  EXPECT_EQ(touched, expected_nodes);
  // One frame, its 2500-byte file, two text lines, one lonely node, the one edge between it and
  // shared, and one alias.
  EXPECT_EQ(out->frames, 1u);
  EXPECT_EQ(out->file_removed, 1u);
  EXPECT_EQ(out->bytes_freed, 2500u);
  EXPECT_EQ(out->text_lines, 2u);
  EXPECT_EQ(out->sightings, 3u);  // two node sightings and the edge's
  EXPECT_EQ(out->nodes_deleted, 1u);
  EXPECT_EQ(out->edges_deleted, 1u);
  EXPECT_EQ(out->aliases_deleted, 1u);
  EXPECT_EQ(out->blobs_deleted, 1u);  // the shared line's blob stays with the kept frame

  EXPECT_FALSE(fs::exists(path));
  EXPECT_EQ(count("frames", "id = " + std::to_string(gone.value)), 0);
  EXPECT_EQ(count("text_blob"), 1);
  EXPECT_EQ(count("nodes", "id = " + std::to_string(lonely.value)), 0);
  EXPECT_EQ(count("nodes", "id = " + std::to_string(shared.value)), 1);
  EXPECT_EQ(count("node_aliases", "alias = 'typed by user' AND source_frame_id IS NULL"), 1);
  EXPECT_EQ(count("node_aliases", "alias = 'seen here'"), 0);
  // The counter drops by exactly the frame's recorded bytes.
  EXPECT_EQ(pixel_counter(), counter_before - 2500);
  EXPECT_EQ(segment_bytes(), segment_before);  // a Forget leaves the segment's own counts

  // The frame is already gone, so a repeat succeeds with an all-zero outcome.
  auto again = store().redact(gone, true, RedactionReason::user, 60);
  ASSERT_TRUE(again) << again.error().message();
  EXPECT_EQ(*again, RedactOutcome{});
}

TEST_F(RedactionForgetTest, FailureRollsBackEverythingAndKeepsTheFile) {
  const auto frame = this->frame(1000, 700);
  lines(frame, {"a line"});
  const auto n = node("thing");
  sight(n, frame);
  const auto path = image_path(frame);
  // Aborts the transaction at the frame delete itself, after its dependents would have been
  // removed.
  exec("CREATE TEMP TRIGGER refuse_frame_delete BEFORE DELETE ON main.frames "
       "BEGIN SELECT RAISE(ABORT, 'refused'); END");

  auto out = store().redact(frame, true, RedactionReason::user, 5);
  // Dropped before any ASSERT can return early, since the store is shared between tests.
  exec("DROP TRIGGER temp.refuse_frame_delete");
  ASSERT_FALSE(out);
  EXPECT_TRUE(out.error().is<error::Sqlite>()) << out.error().debug();
  // The failed transaction was rolled back, not left open.
  EXPECT_TRUE(db().autocommit());
  // The file is removed only after the database work succeeds.
  EXPECT_TRUE(fs::exists(path));
  EXPECT_EQ(count("frames"), 1);
  EXPECT_EQ(count("frame_text"), 1);
  EXPECT_EQ(count("sightings"), 1);
  EXPECT_EQ(count("nodes"), 1);
  // The counter still holds the frame's 700 bytes.
  EXPECT_EQ(pixel_counter(), 700);

  // With the obstacle gone the same call succeeds from a clean slate.
  auto retry = store().redact(frame, true, RedactionReason::user, 6);
  ASSERT_TRUE(retry) << retry.error().message();
  EXPECT_EQ(retry->frames, 1u);
  EXPECT_EQ(retry->nodes_deleted, 1u);
  EXPECT_FALSE(fs::exists(path));
}

TEST_F(RedactionForgetTest, MissingImageFreesNothingButLowersCounter) {
  const auto frame = this->frame(1000, 900);
  // Only the file goes; the row still records 900 bytes.
  fs::remove(image_path(frame));
  auto out = store().redact(frame, true, RedactionReason::user, 5);
  ASSERT_TRUE(out) << out.error().message();
  EXPECT_EQ(out->frames, 1u);
  EXPECT_EQ(out->file_removed, 0u);
  EXPECT_EQ(out->bytes_freed, 0u);
  // The recorded 900 bytes leave the counter even though no file was freed.
  EXPECT_EQ(pixel_counter(), 0);
}

}  // namespace
}  // namespace vesk_store::testing
