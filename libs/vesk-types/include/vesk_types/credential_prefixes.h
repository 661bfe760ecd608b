#pragma once
// The credential prefixes that issuers publish for their tokens, with a column for each of their two
// users: the secret-line classifier, which withholds a whole line from the store, and the redaction,
// which replaces a token in text before it leaves the machine. They know the same issuers but not the
// same details (Anthropic's prefix, the length of the rest, the Stripe keys without a mode word, the
// length of an AWS identifier), and the differences are kept as they are: each rule is its own.
// Prefixes are compared byte for byte, case-sensitively.

#include <algorithm>
#include <array>
#include <cstddef>
#include <string_view>

namespace vesk_types::credential_prefixes {

// One user's reading of a vendor prefix: the prefix and the fewest bytes that must follow it.
struct PrefixUse {
  std::string_view prefix;
  std::size_t min_rest = 0;
};

struct VendorToken {
  std::string_view issuer;
  std::string_view kind;
  PrefixUse line;       // the secret-line classifier
  PrefixUse redaction;  // the redaction
  // SendGrid keys are "SG." and two parts joined by a full stop: the redaction lets full stops into
  // the rest only for them (the classifier always does).
  bool redaction_dots_in_rest = false;
};

// Both users try the rows in this order; the first that fits decides.
inline constexpr std::array<VendorToken, 25> kVendorTokens{{
    {"OpenAI-compatible model providers", "secret API key", {"sk-", 20}, {"sk-", 16}},
    {"Stripe", "live secret key", {"sk_live_", 20}, {"sk_live_", 16}},
    {"Stripe", "test secret key", {"sk_test_", 20}, {"sk_test_", 16}},
    {"Stripe", "live restricted key", {"rk_live_", 20}, {"rk_live_", 16}},
    {"Stripe", "live publishable key", {"pk_live_", 20}, {"pk_live_", 16}},
    {"Fireworks", "API key", {"fw_", 20}, {"fw_", 16}},
    {"GitHub", "personal access token (classic)", {"ghp_", 30}, {"ghp_", 16}},
    {"GitHub", "OAuth access token", {"gho_", 30}, {"gho_", 16}},
    {"GitHub", "user-to-server token", {"ghu_", 30}, {"ghu_", 16}},
    {"GitHub", "server-to-server token", {"ghs_", 30}, {"ghs_", 16}},
    {"GitHub", "refresh token", {"ghr_", 30}, {"ghr_", 16}},
    {"GitHub", "fine-grained personal access token", {"github_pat_", 30}, {"github_pat_", 16}},
    {"Slack", "bot token", {"xoxb-", 20}, {"xoxb-", 16}},
    {"Slack", "user token", {"xoxp-", 20}, {"xoxp-", 16}},
    {"Slack", "workspace app access token", {"xoxa-", 20}, {"xoxa-", 16}},
    {"Slack", "app-level token", {"xapp-", 20}, {"xapp-", 16}},
    {"GitLab", "personal access token", {"glpat-", 18}, {"glpat-", 16}},
    {"Google", "API key", {"AIza", 30}, {"AIza", 16}},
    {"Google", "OAuth 2.0 access token", {"ya29.", 20}, {"ya29.", 16}},
    {"SendGrid", "API key", {"SG.", 30}, {"SG.", 16}, true},
    {"npm", "access token", {"npm_", 30}, {"npm_", 16}},
    {"DigitalOcean", "personal access token", {"dop_v1_", 30}, {"dop_v1_", 16}},
    {"Shopify", "app access token", {"shpat_", 28}, {"shpat_", 16}},
    {"Hugging Face", "access token", {"hf_", 30}, {"hf_", 16}},
    // The classifier knows the key's own prefix, the redaction the vendor's name.
    {"Anthropic", "API key", {"sk-ant-api", 20}, {"anthropic-", 16}},
}};
// The scans compare a prefix's first byte before the rest.
static_assert(std::ranges::all_of(kVendorTokens, [](const VendorToken& t) {
  return !t.line.prefix.empty() && !t.redaction.prefix.empty();
}));

// Stripe secret, publishable and restricted keys without a mode word: the redaction only, when no
// row above fits and the whole token is at least this long.
inline constexpr std::array<std::string_view, 3> kStripeModelessPrefixes{"sk_", "pk_", "rk_"};
inline constexpr std::size_t kStripeModelessRedactionMinLength = 19;

// AWS identifiers: one of these prefixes, then upper-case letters and digits.
struct AwsIdentifier {
  std::string_view kind;
  std::string_view prefix;
};

inline constexpr std::array<AwsIdentifier, 5> kAwsIdentifiers{{
    {"long-term access key id", "AKIA"},
    {"temporary (session) access key id", "ASIA"},
    {"role id", "AROA"},
    {"user id", "AIDA"},
    {"managed policy id", "ANPA"},
}};

// The length of a whole AWS identifier, prefix included, as each user accepts it.
struct LengthRange {
  std::size_t min = 0;
  std::size_t max = 0;
  constexpr bool holds(std::size_t n) const noexcept { return n >= min && n <= max; }
};
inline constexpr LengthRange kAwsLineLength{18, 22};
inline constexpr LengthRange kAwsRedactionLength{20, 20};

// Whether the whole text is an AWS identifier of a length in `length`: one of the prefixes above,
// then upper-case ASCII letters and digits only.
bool is_aws_identifier(std::string_view text, LengthRange length) noexcept;

}  // namespace vesk_types::credential_prefixes
