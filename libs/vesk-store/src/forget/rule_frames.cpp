// Which frames a privacy rule covers. The rule is tried through the same decision the capture
// path uses, so a Forget by rule removes exactly what that rule keeps from being captured: bundle
// identifiers with ASCII case ignored, titles folded with full Unicode lowercasing, hosts with
// their subdomains.

#include <optional>
#include <string>
#include <vector>

#include <sqlite3.h>

#include "vesk_base/try.h"
#include "vesk_base/unicode.h"
#include "vesk_store/archive/skip_reason.h"
#include "vesk_store/blocklist.h"
#include "vesk_store/blocklist/blocklist.h"
#include "vesk_store/blocklist/rule.h"
#include "vesk_store/blocklist/subject.h"
#include "vesk_store/redact/rule_scope.h"
#include "vesk_store/store.h"

namespace vesk_store::detail {

using vesk_types::FrameId;

namespace {

struct RuleLookup {
  blocklist::RuleKind kind;
  std::string pattern;  // as a loaded rule holds it
  const char* sql;      // candidate frames, ascending id, with the tested column
};

// None when the rule can match nothing.
std::optional<RuleLookup> lookup_of(const redact::RuleScope& rule) {
  switch (rule.kind) {
    case redact::RuleScope::Kind::bundle_id:
      // Loaded rules are lowercased; SQLite's lower folds ASCII only, which is the decision's own
      // case rule for bundle identifiers, so the filter keeps every frame the decision would.
      return RuleLookup{blocklist::RuleKind::bundle_id, vesk_base::unicode::to_lower(rule.value),
                        "SELECT id, app_bundle_id FROM frames WHERE app_bundle_id IS NOT NULL "
                        "AND lower(app_bundle_id) = lower(?1) ORDER BY id"};
    case redact::RuleScope::Kind::url_host: {
      auto host = blocklist::normalize_url_host(rule.value);
      if (!host) return std::nullopt;
      return RuleLookup{blocklist::RuleKind::url_host, std::move(*host),
                        "SELECT id, document_url FROM frames WHERE document_url IS NOT NULL ORDER BY id"};
    }
    case redact::RuleScope::Kind::window_title_substr: {
      std::string phrase = vesk_base::unicode::to_lower(vesk_base::unicode::trim(rule.value));
      if (phrase.empty()) return std::nullopt;
      return RuleLookup{blocklist::RuleKind::window_title_substr, std::move(phrase),
                        "SELECT id, window_title FROM frames WHERE window_title IS NOT NULL ORDER BY id"};
    }
  }
  return std::nullopt;
}

}  // namespace

Result<std::vector<FrameId>> ForgetReads::frames_of_rule(const redact::RuleScope& rule) {
  std::vector<FrameId> out;
  auto lookup = lookup_of(rule);
  if (!lookup) return out;

  const blocklist::Blocklist one_rule(
      std::vector<blocklist::Rule>{blocklist::Rule{.pattern = lookup->pattern, .kind = lookup->kind}});
  auto stmt = VESK_TRY(connection().prepared(lookup->sql));
  VESK_TRY(lookup->kind == blocklist::RuleKind::bundle_id ? stmt.bind_all(lookup->pattern) : stmt.bind_all());

  const blocklist::RuleKind kind = lookup->kind;
  VESK_TRY(stmt.each([&](const vesk_sqlite::Statement& row) {
    if (row.column_type(0) != SQLITE_INTEGER || row.column_type(1) != SQLITE_TEXT) return;
    const std::string_view value = row.column_text_view(1);
    blocklist::Subject subject;
    switch (kind) {
      case blocklist::RuleKind::bundle_id:
        subject.bundle_id = value;
        break;
      case blocklist::RuleKind::url_host:
        subject.url = value;
        break;
      case blocklist::RuleKind::window_title_substr:
        subject.window_title = value;
        break;
      case blocklist::RuleKind::app_name_substr:
        return;
    }
    if (one_rule.decide(subject) != archive::skip_allowed) out.push_back(FrameId{row.column_int64(0)});
  }));
  return out;
}

}  // namespace vesk_store::detail
