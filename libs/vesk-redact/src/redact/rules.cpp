// The credential rules: each a pure test on one candidate string. They are fixed prefixes and
// character classes, checked by a direct scan (linear, no backtracking).

#include "vesk_answer/redact.h"

#include "redact/rules.h"

#include "vesk_types/credential_prefixes.h"

namespace vesk_answer::redact {
namespace {

namespace shared = vesk_types::credential_prefixes;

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
  for (const shared::VendorToken& row : shared::kVendorTokens) {
    const shared::PrefixUse& use = row.redaction;
    if (s.front() != use.prefix.front() || !s.starts_with(use.prefix)) continue;
    const std::string_view tail = s.substr(use.prefix.size());
    if (tail.size() < use.min_rest) continue;
    if (row.redaction_dots_in_rest ? all_token_chars_or_dots(tail) : all_token_chars(tail)) return true;
  }
  if (s.size() < shared::kStripeModelessRedactionMinLength) return false;
  for (std::string_view prefix : shared::kStripeModelessPrefixes) {
    if (s.starts_with(prefix) && all_token_chars(s.substr(prefix.size()))) return true;
  }
  return false;
}

bool is_aws_key(std::string_view s) noexcept {
  return shared::is_aws_identifier(s, shared::kAwsRedactionLength);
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
