// The single-string rules behind the redaction.

#include "vesk_answer/redact.h"

#include "redact_fixtures.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vesk_answer::redact {
namespace {

using fixtures::tail;

TEST(RedactRules, CredentialCandidateTrimsOnlyTheEnds) {
  EXPECT_EQ(credential_candidate("(\"'[{abc}]'\"),.;?!"), "abc");
  EXPECT_EQ(credential_candidate("a(b)c"), "a(b)c");
  EXPECT_EQ(credential_candidate("<abc>"), "<abc>");
  EXPECT_EQ(credential_candidate("..."), "");
  EXPECT_EQ(credential_candidate(""), "");
}

TEST(RedactRules, EveryVendorPrefixWantsSixteenTokenCharacters) {
  const std::vector<std::string> prefixes = {
      "sk-", "sk_live_", "sk_test_", "rk_live_", "pk_live_", "fw_", "ghp_", "gho_", "ghu_", "ghs_", "ghr_",
      "github_pat_", "xoxb-", "xoxp-", "xoxa-", "xapp-", "glpat-", "AIza", "ya29.", "SG.", "npm_", "dop_v1_",
      "shpat_", "hf_", "anthropic-"};
  for (const std::string& prefix : prefixes) {
    SCOPED_TRACE(prefix);
    EXPECT_TRUE(is_vendor_token(prefix + tail(16)));
    EXPECT_TRUE(is_vendor_token(prefix + tail(60)));
    EXPECT_FALSE(is_vendor_token(prefix + tail(16) + "+")) << "a character outside the token class";
    EXPECT_FALSE(is_vendor_token(prefix + tail(16) + "é"));
  }
  // Fifteen characters are too few, except where the bare Stripe kind prefix takes over.
  EXPECT_FALSE(is_vendor_token("ghp_" + tail(15)));
  EXPECT_FALSE(is_vendor_token("anthropic-" + tail(15)));
  EXPECT_TRUE(is_vendor_token("pk_live_" + tail(15)));
  // Case matters in prefixes.
  EXPECT_FALSE(is_vendor_token("GHP_" + tail(20)));
  EXPECT_FALSE(is_vendor_token("aiza" + tail(20)));
  EXPECT_FALSE(is_vendor_token(tail(40)));
}

TEST(RedactRules, StripeKindPrefixWantsNineteenCharacters) {
  for (const std::string prefix : {"sk_", "pk_", "rk_"}) {
    EXPECT_TRUE(is_vendor_token(prefix + tail(16)));
    EXPECT_FALSE(is_vendor_token(prefix + tail(15)));
  }
}

// A real SendGrid key has a second full stop inside it.
TEST(RedactRules, SendGridKeyWithItsInnerFullStop) {
  EXPECT_TRUE(is_vendor_token("SG." + tail(22) + "." + tail(43)));
  EXPECT_FALSE(is_vendor_token("ya29." + tail(22) + "." + tail(43)));
}

TEST(RedactRules, AwsKey) {
  for (const std::string prefix : {"AKIA", "ASIA", "AROA", "AIDA", "ANPA"}) {
    EXPECT_TRUE(is_aws_key(prefix + "IOSFODNN7EXAMPL"  "E"));
  }
  EXPECT_FALSE(is_aws_key("AKIAIOSFODNN7EXAMPL"));     // 19
  EXPECT_FALSE(is_aws_key("AKIAIOSFODNN7EXAMPLEX"));   // 21
  EXPECT_FALSE(is_aws_key("AKIAIOSFODNN7EXAMPLe"));    // lower case
  EXPECT_FALSE(is_aws_key("AKIAIOSFODNN7EXAMP_E"));    // underscore
  EXPECT_FALSE(is_aws_key("ABIAIOSFODNN7EXAMPLE"));    // unknown prefix
}

TEST(RedactRules, Jwt) {
  EXPECT_TRUE(is_jwt("eyJhbGci.eyJzdWIi.c2lnbmF0"));
  EXPECT_TRUE(is_jwt("eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOiIxMjM0NTYifQ.c2lnbmF0dXJl-_"));
  EXPECT_FALSE(is_jwt("eyJhbGci.eyJzdWIi"));                    // two parts
  EXPECT_FALSE(is_jwt("eyJhbGci.eyJzdWIi.c2lnbmF0.ZXh0cmEx"));  // four parts
  EXPECT_FALSE(is_jwt("eyJhbGci.eyJzdWI.c2lnbmF0"));            // a part of 7
  EXPECT_FALSE(is_jwt("eyJhbGci.eyJzdWIi."));                   // an empty part
  EXPECT_FALSE(is_jwt("eyJhbGci.eyJz+WIi.c2lnbmF0"));           // outside Base64url
  EXPECT_FALSE(is_jwt("abJhbGci.eyJzdWIi.c2lnbmF0"));           // no JSON header start
}

TEST(RedactRules, UrlPassword) {
  EXPECT_TRUE(has_url_password("postgres://u:p@h/db"));
  EXPECT_TRUE(has_url_password("https://:p@h"));
  EXPECT_TRUE(has_url_password("//x/https://u:p@h"));  // not the first "://"
  EXPECT_FALSE(has_url_password("https://u:@h"));
  EXPECT_FALSE(has_url_password("https://u@h:80"));
  EXPECT_FALSE(has_url_password("https://h/u:p@x"));  // after the first slash
  EXPECT_FALSE(has_url_password("u:p@h"));            // no scheme separator
}

}  // namespace
}  // namespace vesk_answer::redact
