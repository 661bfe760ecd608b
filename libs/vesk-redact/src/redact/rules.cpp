// The credential rules: each a pure test on one candidate string. They are fixed prefixes and
// character classes, checked by a direct scan (linear, no backtracking).

#include "vesk_answer/redact.h"

#include "redact/rules.h"

#include <array>

namespace vesk_answer::redact {
namespace {

// At least this many token characters follow a vendor prefix.
constexpr std::size_t kMinTokenTail = 16;

struct VendorPrefix {
  std::string_view prefix;  // case matters
  // SendGrid keys are "SG." followed by two dot-separated parts; letting full stops into the tail
  // is what makes a real key match at all.
  bool dots_in_tail = false;
};

// Published token prefixes, tried in this order.
constexpr std::array<VendorPrefix, 25> kVendorPrefixes{{
    {"sk-"},                // OpenAI secret API key
    {"sk_live_"},           // Stripe live secret key
    {"sk_test_"},           // Stripe test secret key
    {"rk_live_"},           // Stripe live restricted key
    {"pk_live_"},           // Stripe live publishable key
    {"fw_"},                // Fireworks AI API key
    {"ghp_"},               // GitHub personal access token (classic)
    {"gho_"},               // GitHub OAuth access token
    {"ghu_"},               // GitHub user-to-server token
    {"ghs_"},               // GitHub server-to-server token
    {"ghr_"},               // GitHub refresh token
    {"github_pat_"},        // GitHub fine-grained personal access token
    {"xoxb-"},              // Slack bot token
    {"xoxp-"},              // Slack user token
    {"xoxa-"},              // Slack workspace app access token
    {"xapp-"},              // Slack app-level token
    {"glpat-"},             // GitLab personal access token
    {"AIza"},               // Google API key
    {"ya29."},              // Google OAuth 2.0 access token
    {"SG.", true},          // SendGrid API key
    {"npm_"},               // npm access token
    {"dop_v1_"},            // DigitalOcean personal access token
    {"shpat_"},             // Shopify Admin API access token
    {"hf_"},                // Hugging Face access token
    {"anthropic-"},         // Anthropic
}};

// Stripe secret, publishable and restricted keys without a mode word.
constexpr std::array<std::string_view, 3> kStripeKindPrefixes{"sk_", "pk_", "rk_"};
constexpr std::size_t kStripeMinLength = 19;

// Long-term access key, temporary credential access key, role, IAM user, managed policy.
constexpr std::array<std::string_view, 5> kAwsPrefixes{"AKIA", "ASIA", "AROA", "AIDA", "ANPA"};
constexpr std::size_t kAwsLength = 20;

// The Base64url form of `{"` followed by a letter begins with these three characters.
constexpr std::string_view kJwtStart = "eyJ";
constexpr std::size_t kJwtMinPart = 8;

constexpr bool is_ascii_alnum(char c) noexcept {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// ASCII letters, digits, underscore, hyphen: also the Base64url alphabet.
constexpr bool is_token_char(char c) noexcept { return is_ascii_alnum(c) || c == '_' || c == '-'; }

bool all_token_chars(std::string_view s) noexcept {
  for (char c : s) {
    if (!is_token_char(c)) return false;
  }
  return true;
}

bool all_token_chars_or_dots(std::string_view s) noexcept {
  for (char c : s) {
    if (!is_token_char(c) && c != '.') return false;
  }
  return true;
}

constexpr bool is_trimmed(char c) noexcept {
  switch (c) {
    case '!': case '"': case '\'': case '(': case ')': case ',': case '.':
    case ';': case '?': case '[': case ']': case '{': case '}':
      return true;
    default:
      return false;
  }
}

// Whether the text after one "://" has, before its first slash, a user name and a non-empty
// password: an at sign, a colon before it, and not the at sign right after that colon.
bool authority_has_password(std::string_view rest) noexcept {
  const std::string_view host = rest.substr(0, rest.find('/'));
  const std::size_t at = host.find('@');
  if (at == std::string_view::npos) return false;
  const std::size_t colon = host.substr(0, at).find(':');
  return colon != std::string_view::npos && colon + 1 != at;
}

}  // namespace

std::string_view credential_candidate(std::string_view word) noexcept {
  while (!word.empty() && is_trimmed(word.front())) word.remove_prefix(1);
  while (!word.empty() && is_trimmed(word.back())) word.remove_suffix(1);
  return word;
}

bool is_vendor_token(std::string_view s) noexcept {
  if (s.empty()) return false;
  for (const VendorPrefix& row : kVendorPrefixes) {
    if (s.front() != row.prefix.front() || !s.starts_with(row.prefix)) continue;
    const std::string_view tail = s.substr(row.prefix.size());
    if (tail.size() < kMinTokenTail) continue;
    if (row.dots_in_tail ? all_token_chars_or_dots(tail) : all_token_chars(tail)) return true;
  }
  if (s.size() < kStripeMinLength) return false;
  for (std::string_view prefix : kStripeKindPrefixes) {
    if (s.starts_with(prefix) && all_token_chars(s.substr(prefix.size()))) return true;
  }
  return false;
}

bool is_aws_key(std::string_view s) noexcept {
  if (s.size() != kAwsLength) return false;
  bool known = false;
  for (std::string_view prefix : kAwsPrefixes) known = known || s.starts_with(prefix);
  if (!known) return false;
  for (char c : s.substr(4)) {
    if (!((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) return false;
  }
  return true;
}

bool is_jwt(std::string_view s) noexcept {
  if (!s.starts_with(kJwtStart)) return false;
  std::size_t parts = 0;
  while (true) {
    const std::size_t dot = s.find('.');
    const std::string_view part = s.substr(0, dot);
    if (part.size() < kJwtMinPart || !all_token_chars(part)) return false;
    ++parts;
    if (dot == std::string_view::npos) break;
    if (parts == 3) return false;  // a fourth part follows
    s.remove_prefix(dot + 1);
  }
  return parts == 3;
}

bool has_url_password(std::string_view s) noexcept { return rules::has_url_password_before(s, s.size()); }

bool rules::has_url_password_before(std::string_view s, std::size_t limit) noexcept {
  constexpr std::string_view kSeparator = "://";
  for (std::size_t at = s.find(kSeparator); at != std::string_view::npos && at < limit;
       at = s.find(kSeparator, at + 1)) {
    if (authority_has_password(s.substr(at + kSeparator.size()))) return true;
  }
  return false;
}

}  // namespace vesk_answer::redact
