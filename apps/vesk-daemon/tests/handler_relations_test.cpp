// relations and relation_evidence over the socket: phrases, the serving filter on neighbours and
// evidence, the tier switch, caps and refusals.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "reads_seed.h"
#include "vesk_proto/replies_memory.h"

namespace vesk_daemon::testing {
namespace {

using vesk_server::proto::RelatedEdge;

// The single text that every refused evidence request gets, whatever the reason.
constexpr std::string_view kGone = "This relationship is no longer available.";

class RelationsTest : public ReadsTest {
 protected:
  // Returns the relations reply for a node. Any other reply records a failure and yields an empty
  // relations value.
  Response::Relations relations(NodeId node) {
    const auto reply = send(Request::Relations{node.value});
    const auto* r = reply.get_if<Response::Relations>();
    EXPECT_NE(r, nullptr) << reply.debug();
    return r ? *r : Response::Relations{};
  }

};

TEST_F(RelationsTest, NeighboursAreListedWithTheirPhraseAndNeverNamedWhenARuleCoversThem) {
  struct Seeded {
    NodeId alpha, beta, gamma, delta, vault, epsilon;
    std::int64_t to_beta, to_gamma, to_delta, from_epsilon;
  };
  const auto s = seed([&](Seed& s) {
    Seeded out{};
    out.alpha = s.seen("repo", "alpha", 2, now_);
    out.beta = s.seen("repo", "beta", 3, now_);
    out.gamma = s.seen("person", "gamma", 1, now_);
    out.delta = s.seen("repo", "delta", 1, now_);
    out.vault = s.seen("repo", "vault-secrets", 2, now_, kVault);
    out.epsilon = s.seen("task", "epsilon", 1, now_);
    const auto frames = s.sightings(s.node("topic", "carrier"), 2, now_);
    // Only this edge is backed by both frames, which makes it the most sighted edge and the one
    // listed first.
    out.to_beta = s.edge(out.alpha, out.beta, "depends_on", frames);
    // A verbatim phrase in the edge's metadata replaces the relation type as the phrase shown.
    out.to_gamma = s.edge(out.alpha, out.gamma, "other", {frames[0]}, R"({"verbatim":"was mentored by"})");
    // Metadata that is not JSON leaves the phrase as the bare relation type, "other".
    out.to_delta = s.edge(out.alpha, out.delta, "other", {frames[0]}, "not json");
    s.edge(out.alpha, out.vault, "uses", {frames[0]});
    // This edge points into alpha, so from alpha's side it is listed as incoming.
    out.from_epsilon = s.edge(out.epsilon, out.alpha, "blocks", {frames[0]});
    return out;
  });
  // The vault block is added after seeding, so the vault neighbour is hidden when the relations
  // are served, not when they were seeded.
  block_app("com.vault");

  const auto r = relations(s.alpha);
  EXPECT_EQ(r.node_id, s.alpha.value);
  EXPECT_EQ(r.state, "found");
  // Five edges touch alpha. The one to the covered neighbour is dropped from both the list and the
  // total.
  EXPECT_EQ(r.total, 4) << "the neighbour a rule covers is not counted either";
  std::map<std::int64_t, RelatedEdge> by_other;
  for (const auto& e : r.edges) by_other[e.other_id] = e;
  ASSERT_EQ(by_other.size(), 4u);
  EXPECT_FALSE(by_other.contains(s.vault.value));
  const auto& beta = by_other.at(s.beta.value);
  EXPECT_EQ(beta.edge_id, s.to_beta);
  EXPECT_EQ(beta.other_label, "beta");
  // The relation type's underscore is shown as a space.
  EXPECT_EQ(beta.phrase, "depends on");
  EXPECT_TRUE(beta.outgoing);
  EXPECT_EQ(beta.sightings, 2);
  EXPECT_EQ(beta.extractor, "test-relate");
  EXPECT_EQ(beta.other_kind, "repo");
  EXPECT_EQ(beta.other_sources, 3);
  EXPECT_EQ(r.edges.front().edge_id, s.to_beta) << "the most sighted edge comes first";
  EXPECT_EQ(by_other.at(s.gamma.value).phrase, "was mentored by");
  EXPECT_EQ(by_other.at(s.delta.value).phrase, "other");
  EXPECT_EQ(by_other.at(s.epsilon.value).edge_id, s.from_epsilon);
  EXPECT_FALSE(by_other.at(s.epsilon.value).outgoing);
}

TEST_F(RelationsTest, WithoutEdgesTheStateTellsASwitchedOffTierFromNoneFound) {
  const auto lonely = seed([&](Seed& s) { return s.seen("repo", "lonely", 1, now_); });
  struct Case {
    std::optional<std::string> relations_enabled;
    const char* state;
  };
  // No credential is stored in any case: only the switch decides.
  for (const Case& c : {Case{std::nullopt, "none_found"}, Case{"false", "off"}, Case{"true", "none_found"},
                       Case{"no", "none_found"}}) {
    if (c.relations_enabled) seed([&](Seed& s) { s.config("relations.enabled", *c.relations_enabled); });
    const auto r = relations(lonely);
    // A node with no edges gets an empty list and a total of 0 in either state.
    EXPECT_EQ(r, (Response::Relations{lonely.value, {}, c.state, 0}))
        << "relations.enabled = " << c.relations_enabled.value_or("(absent)");
  }
}

TEST_F(RelationsTest, AtMostFortyEdgesAreListedAndAllAreCounted) {
  const auto hub = seed([&](Seed& s) {
    const FrameId frame = s.frame(now_);
    const NodeId hub = s.node("repo", "hub");
    s.sight(hub, frame, now_);
    // Fifty-five spokes all share one frame, so no edge outranks another by sightings.
    for (int i = 0; i < 55; ++i) {
      const NodeId spoke = s.node("repo", "spoke " + std::to_string(i));
      s.sight(spoke, frame, now_);
      s.edge(hub, spoke, "uses", {frame});
    }
    return hub;
  });
  const auto r = relations(hub);
  // The list stops at 40 while the total still counts all 55.
  EXPECT_EQ(r.edges.size(), 40u);
  EXPECT_EQ(r.total, 55);
  EXPECT_EQ(r.state, "found");
}

TEST_F(RelationsTest, EvidenceListsTheFirstHundredFramesAndCountsThemAll) {
  const auto edge = seed([&](Seed& s) {
    const NodeId a = s.seen("repo", "alpha", 1, now_);
    const NodeId b = s.seen("repo", "beta", 1, now_);
    std::vector<FrameId> frames;
    // Frame times fall as i rises, so the frames made later are the older ones.
    for (int i = 0; i < 150; ++i) frames.push_back(s.frame(now_ - i));
    return std::pair{s.edge(a, b, "depends_on", frames), frames};
  });
  const auto reply = send(Request::RelationEvidence{edge.first});
  const auto* evidence = reply.get_if<Response::RelationEvidence>();
  ASSERT_NE(evidence, nullptr) << reply.debug();
  EXPECT_EQ(evidence->label, "alpha depends_on beta");
  EXPECT_EQ(evidence->source_count, 150u);
  std::vector<std::int64_t> first_hundred;
  for (const auto f : edge.second) first_hundred.push_back(f.value);
  // The frames expected are the lowest 100 by frame id, not the most recent by time.
  std::sort(first_hundred.begin(), first_hundred.end());
  first_hundred.resize(100);
  EXPECT_EQ(evidence->source_frame_ids, first_hundred);
}

TEST_F(RelationsTest, EvidenceShowsTheModelsOwnWordsAndOnlyFramesTheRulesAllow) {
  const auto s = seed([&](Seed& s) {
    const NodeId a = s.seen("person", "ada", 1, now_);
    const NodeId b = s.seen("person", "grace", 1, now_);
    const FrameId shown = s.frame(now_, kEditor);
    const FrameId hidden = s.frame(now_, kVault);
    // One supporting frame comes from the editor and one from the vault, so the block leaves
    // exactly one frame to show.
    return std::pair{s.edge(a, b, "other", {shown, hidden}, R"({"verbatim":"learned from"})"), shown};
  });
  block_app("com.vault");
  const auto reply = send(Request::RelationEvidence{s.first});
  // The label uses the verbatim words, and both the frame list and the count cover only the frame
  // the rules allow.
  EXPECT_EQ(reply, Response(Response::RelationEvidence{"ada learned from grace", {s.second.value}, 1}))
      << reply.debug();
}

TEST_F(RelationsTest, EvidenceThatCannotBeShownWholeIsNotShownAtAll) {
  struct Seeded {
    std::int64_t vault_frames_only, end_not_servable, merged_ends;
  };
  const auto s = seed([&](Seed& s) {
    Seeded out{};
    const NodeId a = s.seen("repo", "alpha", 1, now_);
    const NodeId b = s.seen("repo", "beta", 1, now_);
    // Every frame behind this edge is from the vault, so nothing would be left to show after the
    // block.
    out.vault_frames_only = s.edge(a, b, "uses", {s.frame(now_, kVault), s.frame(now_ - 1, kVault)});
    const NodeId hidden_end = s.seen("repo", "vault-secrets", 2, now_, kVault);
    // Its frame is allowed, but its other end was seen only in the vault.
    out.end_not_servable = s.edge(a, hidden_end, "uses", {s.frame(now_, kEditor)});
    const NodeId c = s.seen("repo", "gamma", 1, now_);
    const NodeId c_twin = s.seen("repo", "gamma-twin", 1, now_);
    out.merged_ends = s.edge(c, c_twin, "uses", {s.frame(now_, kEditor)});
    // After the merge both ends of this edge are one node.
    s.merge(c, c_twin);
    return out;
  });
  block_app("com.vault");
  struct Case {
    const char* name;
    std::int64_t edge;
  };
  for (const Case& c : {Case{"every frame from a blocked application", s.vault_frames_only},
                       Case{"an end whose evidence is all blocked", s.end_not_servable},
                       Case{"both ends merged into one node", s.merged_ends}, Case{"no such edge", 999999}}) {
    // A blocked edge, a merged edge and a nonexistent edge all give the same text, so a client
    // cannot tell them apart.
    EXPECT_EQ(error_text(send(Request::RelationEvidence{c.edge})), kGone) << c.name;
  }
}

}  // namespace
}  // namespace vesk_daemon::testing
