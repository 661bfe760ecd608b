// Recording claim corrections: validation, live sources, repeats, superseding and the impact.

#include <string>
#include <vector>

#include "feedback_fixture.h"
#include "vesk_store/feedback/claim_feedback.h"

namespace vesk_store::feedback_testing {
namespace {

using knowledge::ClaimFeedbackImpact;

class FeedbackRecord : public FeedbackFixture {
 protected:
  static Result<ClaimFeedbackImpact> record(std::string_view claim, std::string_view judgement,
                                            const std::vector<FrameId>& sources, std::int64_t now = kNow) {
    return store().record_claim_feedback(claim, real_fingerprint(real_redact(claim)), judgement, sources, now);
  }

  // id:judgement:superseded_at_ms:sources for every stored correction, by id.
  static std::string rows() {
    return text(
        "SELECT group_concat(r, ' ') FROM (SELECT f.id || ':' || f.judgement || ':' || "
        "coalesce(f.superseded_at_ms - " + std::to_string(kNow) + ", '-') || ':' || "
        "coalesce((SELECT group_concat(frame_id, ',') FROM claim_feedback_sources WHERE feedback_id = f.id), '') "
        "AS r FROM claim_feedback AS f ORDER BY f.id)");
  }
};

TEST_F(FeedbackRecord, RefusalsWriteNothing) {
  // Frame 10 is forgotten before the call.
  exec("DELETE FROM frames WHERE id = 10");
  struct Case {
    std::string_view claim;
    std::optional<std::string_view> fingerprint;  // none: the real one
    std::string_view judgement;
    std::vector<FrameId> frames;
    std::string_view message;
  };
  const std::vector<Case> cases = {
      {"", std::nullopt, "fact_wrong", {}, "invalid claim feedback: claim text is empty"},
      {" \t\n\u00a0", std::nullopt, "fact_wrong", frames({1}), "invalid claim feedback: claim text is empty"},
      {"The build is green", "", "fact_wrong", {}, "invalid claim feedback: claim text is empty"},
      {"The build is green", std::nullopt, "stale", {},
       "invalid claim feedback: source and stale judgements require a live source"},
      {"The build is green", std::nullopt, "source_unsupported", frames({99, 98}),
       "invalid claim feedback: source and stale judgements require a live source"},
      {"The build is green", std::nullopt, "stale", frames({10}),
       "invalid claim feedback: source and stale judgements require a live source"},
      {"The build is green", std::nullopt, "Stale", {},
       "invalid claim feedback: source and stale judgements require a live source"},
  };
  for (const auto& c : cases) {
    const std::string fp = c.fingerprint ? std::string(*c.fingerprint) : real_fingerprint(c.claim);
    auto r = store().record_claim_feedback(c.claim, fp, c.judgement, c.frames, kNow);
    EXPECT_EQ(message_of(r), c.message) << "claim '" << c.claim << "' judgement " << c.judgement;
    if (!r) {
      EXPECT_TRUE(r.error().is<error::InvalidFeedback>());
    }
  }
  EXPECT_EQ(scalar("SELECT count(*) FROM claim_feedback"), 0);
}

TEST_F(FeedbackRecord, FactWrongNeedsNoSource) {
  for (const auto& sources : {frames({}), frames({99, 1000})}) {
    exec("DELETE FROM claim_feedback");
    auto r = record("  Paris is in Spain.\n", "fact_wrong", sources);
    ASSERT_TRUE(r.has_value()) << message_of(r);
    EXPECT_EQ(*r, ClaimFeedbackImpact{});
    EXPECT_EQ(text("SELECT claim_text || '|' || claim_fingerprint FROM claim_feedback"),
              "Paris is in Spain.|parisisinspain");
    EXPECT_EQ(scalar("SELECT count(*) FROM claim_feedback_sources"), 0);
  }
}

TEST_F(FeedbackRecord, LiveSourcesAreUniqueAndAscending) {
  auto r = record("Ann owns the repo", "stale", frames({7, 3, 7, 99}));
  ASSERT_TRUE(r.has_value()) << message_of(r);
  EXPECT_EQ(r->source_frame_ids, frames({3, 7}));
  EXPECT_EQ(r->sources, 2u);
  EXPECT_FALSE(r->duplicate);
  EXPECT_EQ(rows(), "1:stale:-:3,7");
}

TEST_F(FeedbackRecord, RepeatIsReportedAndNotWritten) {
  add_node(1);
  sight_node(1, 3);
  auto first = record("The deploy failed on Friday.", "source_unsupported", frames({3, 5}), kNow);
  ASSERT_TRUE(first.has_value()) << message_of(first);
  EXPECT_FALSE(first->duplicate);

  // Same letters and digits in another case, spacing and punctuation, frames in another order.
  auto again = record("the DEPLOY failed   on friday", "source_unsupported", frames({5, 3, 3}), kNow + 10);
  ASSERT_TRUE(again.has_value()) << message_of(again);
  EXPECT_TRUE(again->duplicate);
  auto expected = *first;
  expected.duplicate = true;
  EXPECT_EQ(*again, expected);
  EXPECT_EQ(rows(), "1:source_unsupported:-:3,5");
  EXPECT_EQ(text("SELECT claim_text FROM claim_feedback"), "The deploy failed on Friday.");
}

TEST_F(FeedbackRecord, SameSourcesSupersedeOtherSourcesStand) {
  struct Step {
    std::string_view judgement;
    std::vector<FrameId> frames;
    std::int64_t at;  // offset from kNow
    bool duplicate;
    std::string rows_after;  // id:judgement:superseded (offset):sources
  };
  const std::vector<Step> steps = {
      {"fact_wrong", frames({1, 2}), 0, false, "1:fact_wrong:-:1,2"},
      // Another judgement on the same sources replaces the first.
      {"stale", frames({2, 1}), 10, false, "1:fact_wrong:10:1,2 2:stale:-:1,2"},
      // Other sources: both stay active.
      {"stale", frames({4}), 20, false, "1:fact_wrong:10:1,2 2:stale:-:1,2 3:stale:-:4"},
      // A superseded correction is no longer a repeat: it comes back as a new row.
      {"fact_wrong", frames({1, 2}), 30, false,
       "1:fact_wrong:10:1,2 2:stale:30:1,2 3:stale:-:4 4:fact_wrong:-:1,2"},
      {"stale", frames({4}), 40, true, "1:fact_wrong:10:1,2 2:stale:30:1,2 3:stale:-:4 4:fact_wrong:-:1,2"},
  };
  for (const auto& step : steps) {
    auto r = record("CI runs on every push", step.judgement, step.frames, kNow + step.at);
    ASSERT_TRUE(r.has_value()) << message_of(r);
    EXPECT_EQ(r->duplicate, step.duplicate) << step.judgement << " at +" << step.at;
    EXPECT_EQ(rows(), step.rows_after) << step.judgement << " at +" << step.at;
  }
  // Another claim is not touched by any of this.
  ASSERT_TRUE(record("CI runs nightly", "fact_wrong", frames({1, 2}), kNow + 50).has_value());
  EXPECT_EQ(scalar("SELECT count(*) FROM claim_feedback WHERE superseded_at_ms IS NULL"), 3);
}

TEST_F(FeedbackRecord, SourcesLostSinceRecordingMakeADifferentSourceList) {
  ASSERT_TRUE(record("Bob reviewed it", "stale", frames({1, 2})).has_value());
  exec("DELETE FROM frames WHERE id = 2");
  // The stored correction now rests on frame 1 alone, which equals the new list: a repeat.
  auto r = record("Bob reviewed it", "stale", frames({1, 2}), kNow + 5);
  ASSERT_TRUE(r.has_value()) << message_of(r);
  EXPECT_TRUE(r->duplicate);
  EXPECT_EQ(r->source_frame_ids, frames({1}));
  EXPECT_EQ(rows(), "1:stale:-:1");
}

TEST_F(FeedbackRecord, FailedInsertRollsBackTheSuperseding) {
  ASSERT_TRUE(record("The cache is warm", "fact_wrong", frames({1})).has_value());
  // A judgement outside the three is refused by the table after the old row was superseded.
  auto r = record("The cache is warm", "wrong", frames({1}), kNow + 1);
  ASSERT_FALSE(r.has_value());
  EXPECT_TRUE(r.error().is<error::Sqlite>()) << r.error().debug();
  EXPECT_EQ(rows(), "1:fact_wrong:-:1");
  EXPECT_TRUE(db().autocommit());
}

TEST_F(FeedbackRecord, MemoriesCountRootsAndRelationsOnTheSources) {
  // Nodes 1, 2, 3 on frame 1; 3 was merged into 4 (not sighted itself); 5 was retired without a
  // merge and counts as itself; 6 is merged into 7, which is merged into 8 (a chain); edges 1 and
  // 2 on frame 2, edge 1 also on frame 1; node 9 is seen only in an agent-session message and
  // node 10 only on a frame that is not a source.
  for (std::int64_t id : {1, 2, 4, 8, 9, 10}) add_node(id);
  add_node(3, 4);
  add_node(7, 8);
  add_node(6, 7);
  add_node(5);
  exec("UPDATE nodes SET retired_at_ms = 5 WHERE id = 5");
  add_edge(1, 1, 2);
  add_edge(2, 2, 4);
  for (std::int64_t node : {1, 2, 3}) sight_node(node, 1);
  sight_node(1, 2);
  sight_node(5, 2);
  sight_node(6, 2);
  sight_edge(1, 1);
  sight_edge(1, 2);
  sight_edge(2, 2);
  sight_node(10, 9);
  exec(
      "INSERT INTO agent_sessions (id, agent, external_id, source_path, started_at_ms, ingested_at_ms) "
      "VALUES (1, 'codex', 'ext-1', '/t/1.jsonl', 0, 0);"
      "INSERT INTO session_messages (id, session_id, seq, role, text, observed_at_ms) VALUES (1, 1, 0, 'user', 'hi', 0);"
      "INSERT INTO sightings (node_id, session_message_id, observed_at_ms, source_kind, extractor, dedup_key) "
      "VALUES (9, 1, 0, 'agent_session', 'x', 'm')");

  auto r = record("Node one depends on node two", "source_unsupported", frames({1, 2}));
  ASSERT_TRUE(r.has_value()) << message_of(r);
  EXPECT_EQ(r->memories, 7u);  // nodes 1, 2, 4, 5, 8 and edges 1, 2
  std::vector<NodeId> nodes = {NodeId{1}, NodeId{2}, NodeId{4}, NodeId{5}, NodeId{8}};
  EXPECT_EQ(r->related_node_ids, nodes);
  EXPECT_EQ(r->related_relation_ids, (std::vector<std::int64_t>{1, 2}));
  EXPECT_EQ(r->sources, 2u);
  EXPECT_FALSE(r->details_truncated);
}

TEST_F(FeedbackRecord, ThePartsExampleOfFiveMemories) {
  for (std::int64_t id : {1, 2, 4}) add_node(id);
  add_node(3, 4);
  add_edge(1, 1, 2);
  add_edge(2, 1, 4);
  for (std::int64_t node : {1, 2, 3}) sight_node(node, 6);
  sight_edge(1, 6);
  sight_edge(2, 6);
  auto r = record("A fact", "stale", frames({6}));
  ASSERT_TRUE(r.has_value()) << message_of(r);
  EXPECT_EQ(r->memories, 5u);
  EXPECT_EQ(r->related_node_ids, (std::vector<NodeId>{NodeId{1}, NodeId{2}, NodeId{4}}));
  EXPECT_EQ(r->related_relation_ids, (std::vector<std::int64_t>{1, 2}));
}

TEST_F(FeedbackRecord, LongListsAreCutAtOneHundred) {
  // 150 source frames, each showing its own node, and one relation.
  add_frames(11, 150);
  exec(
      "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 150) "
      "INSERT INTO nodes (id, node_type, label, created_at_ms) SELECT i, 'topic', 'n' || i, 0 FROM n;"
      "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 150) "
      "INSERT INTO sightings (node_id, frame_id, observed_at_ms, source_kind, extractor, dedup_key) "
      "SELECT i, i, 0, 'ocr', 'x', 'k' || i FROM n;");
  add_edge(1, 1, 2);
  sight_edge(1, 150);

  std::vector<FrameId> sources;
  for (std::int64_t id = 150; id >= 1; --id) sources.push_back(FrameId{id});
  auto r = record("Many frames", "stale", sources);
  ASSERT_TRUE(r.has_value()) << message_of(r);
  EXPECT_EQ(r->sources, 150u);
  ASSERT_EQ(r->source_frame_ids.size(), 100u);
  EXPECT_EQ(r->source_frame_ids.front(), FrameId{1});
  EXPECT_EQ(r->source_frame_ids.back(), FrameId{100});
  EXPECT_EQ(r->memories, 151u);
  // Entities come first, so the relation falls outside the 100.
  ASSERT_EQ(r->related_node_ids.size(), 100u);
  EXPECT_EQ(r->related_node_ids.back(), NodeId{100});
  EXPECT_TRUE(r->related_relation_ids.empty());
  EXPECT_TRUE(r->details_truncated);
  EXPECT_EQ(scalar("SELECT count(*) FROM claim_feedback_sources"), 150);
}

TEST_F(FeedbackRecord, ShortSourcesButManyMemoriesAreTruncated) {
  exec(
      "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 101) "
      "INSERT INTO nodes (id, node_type, label, created_at_ms) SELECT i, 'topic', 'n' || i, 0 FROM n;"
      "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 101) "
      "INSERT INTO sightings (node_id, frame_id, observed_at_ms, source_kind, extractor, dedup_key) "
      "SELECT i, 1, 0, 'ocr', 'x', 'k' || i FROM n;");
  auto r = record("Crowded frame", "stale", frames({1}));
  ASSERT_TRUE(r.has_value()) << message_of(r);
  EXPECT_EQ(r->sources, 1u);
  EXPECT_EQ(r->memories, 101u);
  EXPECT_EQ(r->related_node_ids.size(), 100u);
  EXPECT_TRUE(r->details_truncated);
}

}  // namespace
}  // namespace vesk_store::feedback_testing
