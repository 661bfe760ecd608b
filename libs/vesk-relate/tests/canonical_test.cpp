// Canonical relation verbs.

#include "vesk_relate/canonical.h"

#include <gtest/gtest.h>

#include <vector>

namespace vesk_relate {
namespace {

TEST(Canonical, VerbsMapOntoTheTableOrOther) {
  struct Case {
    std::string verb;
    CanonicalVerb expected;
  };
  const std::vector<Case> cases = {
      {" Works On ", {"works_on", std::nullopt}},
      {"blocked-by", {"blocked_by", std::nullopt}},
      {"DECIDED", {"decided", std::nullopt}},
      {"depends_on", {"depends_on", std::nullopt}},
      {"\tOwns\n", {"owns", std::nullopt}},
      {" Owned By ", {"other", "Owned By"}},
      {"works  on", {"other", "works  on"}},   // two blanks make two underscores
      {"works\ton", {"other", "works\ton"}},   // only blanks and hyphens become underscores
      {"other", {"other", "other"}},
      {"", {"other", ""}},
  };
  for (const auto& c : cases) EXPECT_EQ(canonical(c.verb), c.expected) << c.verb;
}

}  // namespace
}  // namespace vesk_relate
