// The value types and the id-list builders that Forget's statements are made from.

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "vesk_store/redact.h"

namespace vesk_store::redact {
namespace {

// Ids are joined by bare commas; an empty list gives an empty string, and the extremes of int64
// print in full.
TEST(RedactionValues, IdsJoinWithoutBlanks) {
  EXPECT_EQ(ids(std::vector<std::int64_t>{3, 17, 5}), "3,17,5");
  EXPECT_EQ(ids(std::vector<std::int64_t>{42}), "42");
  EXPECT_EQ(ids(std::vector<std::int64_t>{}), "");
  EXPECT_EQ(ids(std::vector<std::int64_t>{-1, 9223372036854775807}), "-1,9223372036854775807");
}

// Each list becomes one COALESCE test on its column, and an empty list becomes 0, so no empty IN
// () is ever produced; COALESCE makes a NULL column count as 0.
TEST(RedactionValues, GoingBuildsOneTestPerList) {
  EXPECT_EQ(going("s", "3,17,5", ""), "(COALESCE(s.frame_id IN (3,17,5), 0) OR 0)");
  EXPECT_EQ(going("o", "", "8"), "(0 OR COALESCE(o.session_message_id IN (8), 0))");
  EXPECT_EQ(going("s", "", ""), "(0 OR 0)");
  EXPECT_EQ(going("s", "1", "2,3"), "(COALESCE(s.frame_id IN (1), 0) OR COALESCE(s.session_message_id IN (2,3), 0))");
}

// Kinds must match exactly, with no case folding or trimming, and the value is never altered.
TEST(RedactionValues, RuleScopeParsesExactKinds) {
  struct Case {
    const char* kind;
    std::optional<RuleScope::Kind> expected;
  };
  const Case cases[] = {
      {"bundle_id", RuleScope::Kind::bundle_id},
      {"url_host", RuleScope::Kind::url_host},
      {"window_title_substr", RuleScope::Kind::window_title_substr},
      {"URL_HOST", std::nullopt},
      {" bundle_id", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) {
    auto parsed = RuleScope::parse(c.kind, "  Example.COM ");
    ASSERT_EQ(parsed.has_value(), c.expected.has_value()) << c.kind;
    if (parsed) {
      EXPECT_EQ(parsed->kind, *c.expected);
      EXPECT_EQ(parsed->value, "  Example.COM ");  // kept as given
    }
  }
}

// Enum values 0 to 4 map in this order to these texts, and parse is case-sensitive.
TEST(RedactionValues, ReasonTextsRoundTrip) {
  const std::vector<std::string_view> expected = {"retention", "budget", "blocklist_retro", "user",
                                                  "policy_unavailable"};
  for (std::size_t i = 0; i < expected.size(); ++i) {
    const auto reason = static_cast<RedactionReason>(i);
    EXPECT_EQ(redaction_reasons.text(reason), expected[i]);
    EXPECT_EQ(redaction_reasons.parse(expected[i]), reason);
  }
  EXPECT_EQ(redaction_reasons.parse("Retention"), std::nullopt);
}

}  // namespace
}  // namespace vesk_store::redact
