/*
 * Decides for one captured subject whether it may be kept or which skip-reason code applies. A
 * secure field or private browsing is refused first; then an input that could not be read is
 * refused where a rule needs it; then the rules are tried in loading order against the lowered app
 * name, the lowered window title and the URL's host. The Blocklist's flags decide which fields
 * fold() lowers, so fields that no rule tests are never converted.
 */
#include <algorithm>
#include <optional>
#include <string>

#include "vesk_base/unicode.h"
#include "vesk_store/blocklist/blocklist.h"
#include "vesk_store/blocklist/host.h"

namespace vesk_store::blocklist {

namespace {

using archive::SkipReason;

// Lowers only A–Z; every other byte, including the bytes of multi-byte characters, passes through
// unchanged.
constexpr char ascii_lower(char c) noexcept { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Bundle identifiers are compared on every frame: no allocation.
bool equal_ignoring_ascii_case(std::string_view a, std::string_view b) noexcept {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return ascii_lower(x) == ascii_lower(y); });
}

// A field left unfolded (absent, or with no rule of its kind) never matches.
bool contains(const std::optional<std::string>& folded, std::string_view pattern) {
  return folded && folded->find(pattern) != std::string::npos;
}

constexpr std::uint8_t code(SkipReason reason) noexcept { return archive::index_of(reason); }

}  // namespace

Folded Blocklist::fold(const Subject& subject) const {
  Folded folded;
  if (subject.app_name && has_app_name_rules_) folded.app_name = vesk_base::unicode::to_lower(*subject.app_name);
  if (subject.window_title && has_title_rules_)
    folded.window_title = vesk_base::unicode::to_lower(*subject.window_title);
  if (subject.url && has_url_rules_) folded.host = host_of(*subject.url);
  return folded;
}

std::uint8_t Blocklist::decide(const Subject& subject) const {
  if (subject.secure_field) return code(SkipReason::secure_field);
  if (subject.private_browsing) return code(SkipReason::private_browsing);

  // Fail closed on an input we could not read, but only where some block rule would have tested
  // it; an unidentified application is always refused.
  for (RuleKind missing : subject.unavailable) {
    // Example: a missing window title while every title rule is an allow rule is not needed, so
    // the decision goes on; a missing bundle id always stops it.
    const bool needed = missing == RuleKind::bundle_id || (missing == RuleKind::url_host && blocks_url_) ||
                        (missing == RuleKind::window_title_substr && blocks_title_) ||
                        (missing == RuleKind::app_name_substr && blocks_app_name_);
    if (needed) return code(SkipReason::policy_unavailable);
  }

  const Folded folded = fold(subject);
  // Only the kind of the first matching block rule picks the reason: a title block loaded before a
  // host block gives blocklist_title.
  std::optional<RuleKind> first_block;
  for (const Rule& rule : rules_) {
    bool matches = false;
    switch (rule.kind) {
      case RuleKind::bundle_id:
        matches = subject.bundle_id && equal_ignoring_ascii_case(*subject.bundle_id, rule.pattern);
        break;
      case RuleKind::app_name_substr:
        matches = contains(folded.app_name, rule.pattern);
        break;
      case RuleKind::window_title_substr:
        matches = contains(folded.window_title, rule.pattern);
        break;
      case RuleKind::url_host:
        matches = folded.host && host_matches(*folded.host, rule.pattern);
        break;
    }
    if (!matches) continue;
    // A matching allow rule overrides every block rule, before or after it.
    if (rule.allow) return archive::skip_allowed;
    if (!first_block) first_block = rule.kind;
  }

  if (!first_block) return archive::skip_allowed;
  // Bundle-id and app-name blocks share one reason code.
  switch (*first_block) {
    case RuleKind::bundle_id:
    case RuleKind::app_name_substr:
      return code(SkipReason::blocklist_app);
    case RuleKind::window_title_substr:
      return code(SkipReason::blocklist_title);
    case RuleKind::url_host:
      break;
  }
  return code(SkipReason::blocklist_url);
}

}  // namespace vesk_store::blocklist
