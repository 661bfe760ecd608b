// Reading the whole decay policy: every row, the seeded defaults and the user's own.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "knowledge_fixture.h"

namespace vesk_store::testing {
namespace {

using Rows = std::vector<std::pair<std::string, double>>;

class HalfLives : public KnowledgeStore {
 protected:
  // Sorts by node type and then value, so the comparisons below do not depend on the order in
  // which the store returns rows. On a read error the failure is recorded and an empty list comes
  // back.
  Rows sorted_rows() {
    auto rows = store().half_lives();
    EXPECT_TRUE(rows) << rows.error().message();
    if (!rows) return {};
    std::sort(rows->begin(), rows->end());
    return *rows;
  }
};

TEST_F(HalfLives, GivesEverySeededRow) {
  // In byte order '*' sorts below the lowercase letters, so the wildcard row comes first.
  EXPECT_EQ(sorted_rows(), (Rows{{"*", 14.0},
                                 {"decision", 120.0},
                                 {"file", 7.0},
                                 {"open_question", 90.0},
                                 {"person", 60.0},
                                 {"project", 45.0},
                                 {"repo", 45.0},
                                 {"task", 21.0},
                                 {"topic", 3.0},
                                 {"url", 10.0},
                                 {"window", 3.0}}));
}

TEST_F(HalfLives, GivesEditedAddedAndMissingRowsAsStored) {
  // These edits stay inside the fixture's transaction and are rolled back after the test.
  exec("UPDATE decay_policy SET half_life_days = 30.5 WHERE node_type = 'file';"
       "INSERT INTO decay_policy (node_type, half_life_days, updated_at_ms) VALUES ('zeta', 0.25, 0);"
       "DELETE FROM decay_policy WHERE node_type NOT IN ('file', 'zeta')");
  // The new 'zeta' type and the fractional values come back unchanged, with no seeded default
  // filled in.
  EXPECT_EQ(sorted_rows(), (Rows{{"file", 30.5}, {"zeta", 0.25}}));
  // An empty table reads as an empty list, not as an error.
  exec("DELETE FROM decay_policy");
  EXPECT_EQ(sorted_rows(), Rows{});
}

}  // namespace
}  // namespace vesk_store::testing
