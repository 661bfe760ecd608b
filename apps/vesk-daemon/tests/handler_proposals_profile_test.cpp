// proposals and profile over the socket: the inbox and its limit, a failed read, and the profile
// as the privacy rules let it be served.
#include <gtest/gtest.h>

#include "reads_seed.h"
#include "vesk_proto/replies_memory.h"
#include "vesk_store/testing.h"

namespace vesk_daemon::testing {
namespace {

using vesk_server::proto::MergeProposal;

// Uses the read fixture unchanged, with its seeding helpers and `now_`.
class ProposalsProfileTest : public ReadsTest {};

TEST_F(ProposalsProfileTest, OpenProposalsAreListedOldestFirstUpToTheLimit) {
  // With nothing seeded the inbox is an empty proposals reply, not an error.
  EXPECT_EQ(send(Request::Proposals{}), Response(Response::Proposals{})) << "no proposal yet";
  const auto first = seed([&](Seed& s) {
    std::vector<NodeId> firsts;
    // Thirty pairs are seeded in order, each one a repo with two sources and one with a single
    // source, proposed as an alias match.
    for (int i = 0; i < 30; ++i) {
      const NodeId a = s.seen("repo", "name " + std::to_string(i), 2, now_);
      const NodeId b = s.seen("repo", "name-" + std::to_string(i), 1, now_);
      seeded(s.store().propose_merge(a, b, "alias", 0.9, 0), "propose_merge");
      firsts.push_back(a);
      firsts.push_back(b);
    }
    return firsts;
  });
  const auto reply = send(Request::Proposals{});
  const auto* listed = reply.get_if<Response::Proposals>();
  ASSERT_NE(listed, nullptr) << reply.debug();
  // Without a limit the reply stops at 20 of the 30 open proposals.
  ASSERT_EQ(listed->proposals.size(), 20u);
  const MergeProposal& p = listed->proposals.front();
  EXPECT_EQ(p.node_type, "repo");
  // The first pair seeded is listed first, and ids rise down the list, so the order is oldest
  // first.
  EXPECT_EQ(p.a_id, first[0].value);
  EXPECT_EQ(p.b_id, first[1].value);
  EXPECT_EQ(p.a_label, "name 0");
  EXPECT_EQ(p.a_sources, 2);
  EXPECT_EQ(p.b_label, "name-0");
  EXPECT_EQ(p.b_sources, 1);
  EXPECT_EQ(p.method, "alias");
  EXPECT_LT(p.id, listed->proposals.back().id);
  // A limit of 100 is above the number stored, so all 30 come back.
  const auto all = send(Request::Proposals{100});
  ASSERT_TRUE(all.is<Response::Proposals>()) << all.debug();
  EXPECT_EQ(all.get_if<Response::Proposals>()->proposals.size(), 30u);
}

TEST_F(ProposalsProfileTest, AnInboxThatCannotBeReadIsAnErrorNotAnEmptyList) {
  on_loop([](Daemon& d) {
    // Renaming the table makes the inbox read fail on the live store connection.
    auto done = vesk_store::testing::connection_of(d.store).exec("ALTER TABLE merge_candidates RENAME TO elsewhere");
    ASSERT_TRUE(done) << done.error().message;
  });
  const auto reply = send(Request::Proposals{});
  // The failure comes back as an error with this prefix, never as an empty list.
  EXPECT_TRUE(error_text(reply).starts_with("could not read merge proposals: ")) << reply.debug();
}

TEST_F(ProposalsProfileTest, TheProfileIsServedTrimmedWithItsMetadata) {
  // Before any profile is written, the reply is an empty profile rather than an error.
  EXPECT_EQ(send(Request::Profile{}), Response(Response::Profile{})) << "no profile written yet";
  seed([&](Seed& s) {
    const NodeId a = s.seen("repo", "alpha", 2, now_);
    const NodeId b = s.seen("repo", "beta", 2, now_);
    const std::vector<NodeId> cited{a, b};
    // The body is surrounded by blank lines and spaces, it cites two nodes, and it is dated one
    // second before `now_`.
    seeded(s.store().write_profile("writer", "\n\n  Works on alpha and beta.  \n\n", cited, 3, now_ - 1000),
           "write_profile");
  });
  // The served body is trimmed. The reply carries the write time, the number of cited nodes (2)
  // and the 3 passed to `write_profile`.
  EXPECT_EQ(send(Request::Profile{}),
            Response(Response::Profile{"Works on alpha and beta.", now_ - 1000, 2, 3}));
}

TEST_F(ProposalsProfileTest, AProfileCitingWhatARuleCoversIsNotServed) {
  seed([&](Seed& s) {
    // The only node cited was seen solely in the vault app, so a block on that app covers
    // everything the profile cites.
    const NodeId hidden = s.seen("repo", "vault-secrets", 2, now_, kVault);
    const std::vector<NodeId> cited{hidden};
    seeded(s.store().write_profile("writer", "Works in the vault.", cited, 0, now_ - 1000), "write_profile");
  });
  // Before the block the profile is served with its body.
  EXPECT_TRUE(send(Request::Profile{}).get_if<Response::Profile>()->body.has_value());
  block_app("com.vault");
  // After the block the whole profile is withheld and an empty profile is returned, not a partly
  // trimmed one.
  EXPECT_EQ(send(Request::Profile{}), Response(Response::Profile{}));
}

}  // namespace
}  // namespace vesk_daemon::testing
