// Detectors of a single token: a vendor's published prefix, or the shape of an AWS identifier.
#include "secrets/text_scan.h"
#include "vesk_store/secrets.h"

namespace vesk_store::secrets {
namespace {

using Family = CredentialPrefix::Family;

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
  for (const CredentialPrefix& entry : credential_prefixes()) {
    if (entry.family != Family::vendor_token || !text.starts_with(entry.prefix)) continue;
    const std::string_view rest = text.substr(entry.prefix.size());
    if (rest.size() >= entry.min_rest && plausible_rest(rest)) return true;
  }
  return false;
}

bool aws_access_key(std::string_view text) {
  if (text.size() < 18 || text.size() > 22) return false;
  for (const CredentialPrefix& entry : credential_prefixes()) {
    if (entry.family != Family::aws_identifier || !text.starts_with(entry.prefix)) continue;
    for (char c : text.substr(entry.prefix.size())) {
      if (!scan::is_upper(c) && !scan::is_digit(c)) return false;
    }
    return true;
  }
  return false;
}

}  // namespace vesk_store::secrets
