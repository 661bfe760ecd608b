// Work profiles: stored with the citations that exist, read back newest first, gone with any
// citation.

#include <string>
#include <vector>

#include "feedback_fixture.h"
#include "vesk_store/profiles/stored_profile.h"

namespace vesk_store::feedback_testing {
namespace {

// Nodes 1 to 5 exist for every test; citations of any other id, such as 99, name nothing.
class Profiles : public FeedbackFixture {
 protected:
  void SetUp() override {
    FeedbackFixture::SetUp();
    for (std::int64_t id : {1, 2, 3, 4}) add_node(id);
    add_node(5, 4);  // merged into 4: retired, but it exists
  }

  // Wraps raw ids in NodeId so cases can be written as plain lists.
  static std::vector<NodeId> nodes(std::initializer_list<std::int64_t> ids) {
    std::vector<NodeId> out;
    for (auto id : ids) out.push_back(NodeId{id});
    return out;
  }

  // Gives "profiles/profile sources"; for example "20/40" is twenty profiles that each cite two
  // nodes.
  static std::string footprint() {
    return text(
        "SELECT (SELECT count(*) FROM profiles) || '/' || (SELECT count(*) FROM profile_sources)");
  }
};

// Traced cases: duplicate and missing citations are dropped (3, 3, 99 becomes 3), the body is
// trimmed and citations come back sorted (4, 1, 2 becomes 1, 2, 4), and a merged node still
// counts. No existing citation, a blank body or an empty list stores nothing.
TEST_F(Profiles, WhatIsKept) {
  struct Case {
    std::string_view body;
    std::vector<NodeId> cited;
    bool stored;
    std::string_view stored_body;
    std::vector<NodeId> stored_citations;
  };
  const std::vector<Case> cases = {
      {"Works on the store.", nodes({3, 3, 99}), true, "Works on the store.", nodes({3})},
      {"  Ships weekly.\n", nodes({4, 1, 2}), true, "Ships weekly.", nodes({1, 2, 4})},
      {"Cites a merged node.", nodes({5}), true, "Cites a merged node.", nodes({5})},
      {"Cites nothing that exists.", nodes({99}), false, "", {}},
      {" \n\t ", nodes({1}), false, "", {}},
      {"No citations at all.", {}, false, "", {}},
  };
  for (const auto& c : cases) {
    // Each case starts with no profiles, so current_profile reflects only this write.
    exec("DELETE FROM profiles");
    auto id = store().write_profile("profile-hosted-1", c.body, c.cited, 2, kNow);
    ASSERT_TRUE(id.has_value()) << message_of(id);
    // A refusal is still a successful call: the outer result holds an empty id rather than an
    // error.
    ASSERT_EQ(id->has_value(), c.stored) << "body '" << c.body << "'";
    auto current = store().current_profile();
    ASSERT_TRUE(current.has_value()) << message_of(current);
    if (!c.stored) {
      EXPECT_FALSE(current->has_value());
      // Nothing is half written, neither the profile row nor any source row.
      EXPECT_EQ(footprint(), "0/0") << "body '" << c.body << "'";
      continue;
    }
    ASSERT_TRUE(current->has_value());
    // The id from write_profile, the trimmed body, and the 2 and kNow passed through unchanged.
    const profile::StoredProfile expected{**id, "profile-hosted-1", std::string(c.stored_body), 2, kNow,
                                          c.stored_citations};
    EXPECT_EQ(**current, expected);
  }
}

TEST_F(Profiles, CurrentIsNewestByTimeThenId) {
  EXPECT_FALSE(store().current_profile().value().has_value());
  // Written first, so it gets the lowest id, but its time is 50 ms later than the other two.
  auto older = store().write_profile("x", "older", nodes({1}), 0, kNow + 50).value();
  auto first = store().write_profile("x", "first at the same time", nodes({1}), 0, kNow).value();
  auto second = store().write_profile("x", "second at the same time", nodes({2}), 0, kNow).value();
  ASSERT_TRUE(older && first && second);
  // The highest id is not the newest: generated_at_ms orders first.
  EXPECT_EQ(store().current_profile().value()->id, *older);
  exec(fmt::format("DELETE FROM profiles WHERE id = {}", *older));
  // With the later profile gone, the tie at kNow goes to the higher id.
  EXPECT_EQ(store().current_profile().value()->body, "second at the same time");
}

TEST_F(Profiles, ForgettingACitedNodeTakesTheProfile) {
  auto keep = store().write_profile("x", "cites one", nodes({1}), 0, kNow).value();
  auto lose = store().write_profile("x", "cites one and three", nodes({1, 3}), 0, kNow + 1).value();
  ASSERT_TRUE(keep && lose);
  // Node 3 is cited only by "lose"; "1/1" is "keep" with its single source.
  exec("DELETE FROM nodes WHERE id = 3");
  auto current = store().current_profile().value();
  ASSERT_TRUE(current.has_value());
  EXPECT_EQ(current->id, *keep);
  EXPECT_EQ(footprint(), "1/1");
}

TEST_F(Profiles, TheDaemonsPruneKeepsTheNewestTwenty) {
  for (int i = 0; i < 25; ++i) {
    ASSERT_TRUE(store().write_profile("x", fmt::format("profile {}", i), nodes({1, 2}), 0, kNow + i).has_value());
  }
  // Orders by the same keys as current_profile, so the profiles that stay are the newest twenty.
  auto pruned = db().execute(
      "DELETE FROM profiles WHERE id NOT IN\n"
      "               (SELECT id FROM profiles ORDER BY generated_at_ms DESC, id DESC LIMIT ?1)",
      20);
  ASSERT_TRUE(pruned.has_value());
  // Profiles 0 to 4 are gone; 20 profiles with two citations each leave 40 source rows, so a
  // deleted profile's sources go with it.
  EXPECT_EQ(footprint(), "20/40");
  EXPECT_EQ(text("SELECT min(body) FROM profiles WHERE generated_at_ms = (SELECT min(generated_at_ms) FROM profiles)"),
            "profile 5");
  EXPECT_EQ(store().current_profile().value()->body, "profile 24");
}

}  // namespace
}  // namespace vesk_store::feedback_testing
