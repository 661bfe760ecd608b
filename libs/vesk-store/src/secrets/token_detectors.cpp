// Detectors of a single token: a vendor's published prefix, or the shape of an AWS identifier.
#include "secrets/text_scan.h"
#include "vesk_store/secrets.h"
#include "vesk_types/credential_prefixes.h"

namespace vesk_store::secrets {
namespace {

namespace shared = vesk_types::credential_prefixes;

// A token's rest must look random: only token characters, and a digit or mixed case, so that a
// prefix followed by an ordinary word (sk-something-interesting) is left alone.
bool plausible_rest(std::string_view rest) noexcept {
  bool digit = false, upper = false, lower = false;
  for (char c : rest) {
    if (scan::is_digit(c)) {
      digit = true;
    } else if (scan::is_upper(c)) {
      upper = true;
    } else if (scan::is_lower(c)) {
      lower = true;
    } else if (c != '-' && c != '.' && c != '_') {
      return false;
    }
  }
  return digit || (upper && lower);
}

}  // namespace

bool token_prefix(std::string_view text) {
  for (const shared::VendorToken& token : shared::kVendorTokens) {
    const shared::PrefixUse& use = token.line;
    if (!text.starts_with(use.prefix)) continue;
    const std::string_view rest = text.substr(use.prefix.size());
    if (rest.size() >= use.min_rest && plausible_rest(rest)) return true;
  }
  return false;
}

bool aws_access_key(std::string_view text) {
  return shared::is_aws_identifier(text, shared::kAwsLineLength);
}

}  // namespace vesk_store::secrets
