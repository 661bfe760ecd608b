// The start-up passes: scrubbing stored claim texts and fingerprinting them again.

#include <string>
#include <vector>

#include "feedback_fixture.h"
#include "vesk_store/feedback/claim_feedback.h"

namespace vesk_store::feedback_testing {
namespace {

constexpr std::string_view kClear = "The key AKIAIOSFODNN7EXAMPLE is still valid";

class FeedbackMaintenance : public FeedbackFixture {
 protected:
  // Rows as an older build could have left them: a clear-text credential, a clean text, and a
  // superseded row, each with the fingerprint of its text.
  static void old_rows() {
    exec(fmt::format(
        "INSERT INTO claim_feedback (id, claim_text, judgement, created_at_ms, claim_fingerprint, superseded_at_ms) "
        "VALUES (1, '{0}', 'fact_wrong', 1, '{1}', NULL), "
        "(2, 'Nothing secret here', 'fact_wrong', 2, 'nothingsecrethere', NULL), "
        "(3, '{0}', 'fact_wrong', 0, '{1}', 1);",
        kClear, real_fingerprint(kClear)));
  }

  static std::string row(std::int64_t id) {
    return text(fmt::format(
        "SELECT claim_text || '|' || coalesce(claim_fingerprint, '<none>') FROM claim_feedback WHERE id = {}", id));
  }
};

TEST_F(FeedbackMaintenance, ScrubRewritesCredentialsThenIndexFingerprintsThem) {
  old_rows();
  const std::string redacted = real_redact(kClear);
  ASSERT_NE(redacted, kClear) << "the test text must hold a credential";
  ASSERT_NE(redacted.find("[redacted:1]"), std::string::npos);

  auto scrubbed = store().scrub_claim_feedback(real_redact);
  ASSERT_TRUE(scrubbed.has_value()) << message_of(scrubbed);
  EXPECT_EQ(*scrubbed, 2u);  // the superseded row too
  EXPECT_EQ(row(1), redacted + "|<none>");
  EXPECT_EQ(row(2), "Nothing secret here|nothingsecrethere");
  EXPECT_EQ(row(3), redacted + "|<none>");

  auto indexed = store().index_claim_feedback(real_fingerprint);
  ASSERT_TRUE(indexed.has_value()) << message_of(indexed);
  EXPECT_EQ(*indexed, 2u);
  EXPECT_EQ(row(1), redacted + "|" + real_fingerprint(redacted));
  EXPECT_EQ(row(3), redacted + "|" + real_fingerprint(redacted));
  EXPECT_EQ(scalar("SELECT count(*) FROM claim_feedback WHERE claim_text LIKE '%AKIA%'"), 0);

  // Both passes again: nothing left to do.
  EXPECT_EQ(store().scrub_claim_feedback(real_redact).value_or(99), 0u);
  EXPECT_EQ(store().index_claim_feedback(real_fingerprint).value_or(99), 0u);
}

TEST_F(FeedbackMaintenance, RecordedCorrectionOfAScrubbedTextIsARepeat) {
  old_rows();
  ASSERT_TRUE(store().scrub_claim_feedback(real_redact).has_value());
  ASSERT_TRUE(store().index_claim_feedback(real_fingerprint).has_value());
  // The daemon redacts and fingerprints a new correction the same way.
  const std::string redacted = real_redact(kClear);
  auto r = store().record_claim_feedback(redacted, real_fingerprint(redacted), "fact_wrong", {}, kNow);
  ASSERT_TRUE(r.has_value()) << message_of(r);
  EXPECT_TRUE(r->duplicate);
}

TEST_F(FeedbackMaintenance, FailedPassLeavesEveryRowAsItWas) {
  old_rows();
  // The second row's rewrite is blank and refused by the table; the first row's must not stay.
  auto bad = [](std::string_view text) {
    return text == "Nothing secret here" ? std::string("   ") : std::string("rewritten");
  };
  auto r = store().scrub_claim_feedback(bad);
  ASSERT_FALSE(r.has_value());
  EXPECT_TRUE(r.error().is<error::Sqlite>()) << r.error().debug();
  EXPECT_EQ(row(1), std::string(kClear) + "|" + real_fingerprint(kClear));
  EXPECT_EQ(row(3), std::string(kClear) + "|" + real_fingerprint(kClear));
  EXPECT_TRUE(db().autocommit());
}

}  // namespace
}  // namespace vesk_store::feedback_testing
