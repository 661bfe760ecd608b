// top, why and search over the socket: rank order, the serving filter, limits and failures.
#include <gtest/gtest.h>

#include "reads_seed.h"
#include "vesk_proto/replies_memory.h"

namespace vesk_daemon::testing {
namespace {

using vesk_server::proto::RankedNode;

class TopWhySearchTest : public ReadsTest {
 protected:
  std::vector<std::int64_t> ids(const std::vector<RankedNode>& nodes) {
    std::vector<std::int64_t> out;
    for (const auto& n : nodes) out.push_back(n.node_id);
    return out;
  }
};

TEST_F(TopWhySearchTest, TopServesRankedNodesWithTheirEvidenceAndLeavesOutWhatARuleCovers) {
  struct Seeded {
    NodeId busy, quiet, hidden;
  };
  const auto s = seed([&](Seed& s) {
    Seeded out{s.seen("repo", "alpha-service", 5, now_ - 1000), s.seen("task", "write the report", 2, now_ - 5000),
               s.seen("repo", "vault-secrets", 9, now_ - 1000, kVault)};
    seeded(s.store().add_alias(out.busy, "alpha", vesk_store::knowledge::AliasKind::user, std::nullopt, 0), "alias");
    return out;
  });
  warm();
  block_app("com.vault");

  const auto reply = send(Request::Top{20});
  const auto* top = reply.get_if<Response::Top>();
  ASSERT_NE(top, nullptr) << reply.debug();
  ASSERT_EQ(ids(top->nodes), (std::vector<std::int64_t>{s.busy.value, s.quiet.value}));
  const RankedNode& busy = top->nodes[0];
  EXPECT_EQ(busy.node_type, "repo");
  EXPECT_EQ(busy.label, "alpha-service");
  EXPECT_EQ(busy.sources, 5u);
  EXPECT_FALSE(busy.sources_truncated);
  EXPECT_EQ(busy.last_seen_ms, now_ - 1000);
  EXPECT_EQ(busy.aliases, 1u);
  EXPECT_FALSE(busy.matched_label);
  EXPECT_GT(busy.score, top->nodes[1].score);
  EXPECT_EQ(top->nodes[1].aliases, 0u);
  EXPECT_EQ(top->nodes[1].last_seen_ms, now_ - 5000);
}

TEST_F(TopWhySearchTest, TopAnswersAtMostTheLimitAndNeverMoreThanFiveHundred) {
  seed([&](Seed& s) {
    const FrameId shared_frame = s.frame(now_ - 1000);
    for (int i = 0; i < 501; ++i) s.sight(s.node("topic", "topic " + std::to_string(i)), shared_frame, now_ - 1000);
  });
  warm();
  struct Case {
    std::uint64_t limit;
    std::size_t answered;
  };
  for (const Case& c : {Case{0, 0}, Case{1, 1}, Case{20, 20}, Case{1000, 500}}) {
    const auto reply = send(Request::Top{c.limit});
    const auto* top = reply.get_if<Response::Top>();
    ASSERT_NE(top, nullptr) << reply.debug();
    EXPECT_EQ(top->nodes.size(), c.answered) << "limit " << c.limit;
  }
}

TEST_F(TopWhySearchTest, SearchFindsByLabelAndNeverServesWhatARuleCovers) {
  const auto nodes = seed([&](Seed& s) {
    return std::pair{s.seen("repo", "kestrel-api", 3, now_ - 1000), s.seen("repo", "kestrel-vault", 3, now_ - 1000, kVault)};
  });
  warm();
  block_app("com.vault");

  const auto reply = send(Request::Search{"kestrel", 20});
  const auto* search = reply.get_if<Response::Search>();
  ASSERT_NE(search, nullptr) << reply.debug();
  EXPECT_FALSE(search->query_too_short);
  ASSERT_EQ(ids(search->nodes), (std::vector<std::int64_t>{nodes.first.value}));
  const RankedNode& hit = search->nodes[0];
  EXPECT_EQ(hit.label, "kestrel-api");
  EXPECT_EQ(hit.node_type, "repo");
  EXPECT_TRUE(hit.matched_label);
  EXPECT_EQ(hit.sources, 3u);
  EXPECT_EQ(hit.last_seen_ms, 0);
  EXPECT_EQ(hit.aliases, 0u);
}

TEST_F(TopWhySearchTest, ATooShortQueryIsSaidSoAndNotAnError) {
  seed([&](Seed& s) { s.seen("repo", "ab-tools", 2, now_ - 1000); });
  warm();
  for (const std::string query : {"ab", "  ab  ", ""}) {
    const auto reply = send(Request::Search{query, 20});
    EXPECT_EQ(reply, Response(Response::Search{{}, true})) << "query \"" << query << "\"";
  }
}

TEST_F(TopWhySearchTest, WhyCountsEverySourceListsTheNewestSixtyFourAndNamesTheNode) {
  const auto node = seed([&](Seed& s) { return s.seen("repo", "alpha-service", 100, now_ - 1000); });
  const auto reply = send(Request::Why{node.value});
  const auto* why = reply.get_if<Response::Why>();
  ASSERT_NE(why, nullptr) << reply.debug();
  EXPECT_EQ(why->node_id, node.value);
  EXPECT_EQ(why->source_count, 100u);
  EXPECT_EQ(why->first_seen_ms, now_ - 1000 - 99 * 60'000);
  EXPECT_EQ(why->label, "alpha-service");
  ASSERT_EQ(why->sources.size(), 64u);
  for (std::size_t i = 0; i < why->sources.size(); ++i) {
    EXPECT_EQ(why->sources[i].observed_at_ms, now_ - 1000 - static_cast<std::int64_t>(i) * 60'000) << i;
  }
  const auto& newest = why->sources.front();
  EXPECT_EQ(newest.app_bundle_id, "com.editor");
  EXPECT_EQ(newest.app_name, "Editor");
  EXPECT_EQ(newest.context, "notes.md");
  EXPECT_EQ(newest.document_url, std::nullopt);
}

TEST_F(TopWhySearchTest, WhyNamesNothingForANodeWithoutServableEvidence) {
  const auto hidden = seed([&](Seed& s) { return s.seen("repo", "vault-secrets", 4, now_ - 1000, kVault); });
  block_app("com.vault");
  struct Case {
    const char* name;
    std::int64_t node;
  };
  for (const Case& c : {Case{"every source blocked", hidden.value}, Case{"no such node", 987654}}) {
    const auto reply = send(Request::Why{c.node});
    EXPECT_EQ(reply, Response(Response::Why{c.node, 0, std::nullopt, std::nullopt, {}})) << c.name;
  }
}

TEST_F(TopWhySearchTest, NothingIsServedWhenTheRankingOrTheRulesAreUnavailable) {
  const auto node = seed([&](Seed& s) { return s.seen("repo", "alpha-service", 2, now_ - 1000); });
  warm();
  poison(shared_->blocklist);
  EXPECT_EQ(error_text(send(Request::Top{20})), "results could not be filtered; nothing served");
  EXPECT_EQ(error_text(send(Request::Search{"alpha", 20})), "results could not be filtered; nothing served");
  EXPECT_EQ(error_text(send(Request::Why{node.value})), "sources could not be filtered; nothing served");
}

TEST_F(TopWhySearchTest, APoisonedRankingStopsTopAndSearchButNotWhy) {
  const auto node = seed([&](Seed& s) { return s.seen("repo", "alpha-service", 2, now_ - 1000); });
  poison(shared_->ranking);
  EXPECT_EQ(error_text(send(Request::Top{20})), "ranking unavailable");
  EXPECT_EQ(error_text(send(Request::Search{"alpha", 20})), "ranking unavailable");
  const auto reply = send(Request::Why{node.value});
  ASSERT_TRUE(reply.is<Response::Why>()) << reply.debug();
  EXPECT_EQ(reply.get_if<Response::Why>()->source_count, 2u);
}

}  // namespace
}  // namespace vesk_daemon::testing
