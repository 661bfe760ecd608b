// Seeding the built-in privacy rules.

#include <utility>

#include "vesk_base/try.h"
#include "vesk_store/blocklist/builtin.h"
#include "vesk_store/blocklist/rule.h"
#include "vesk_store/store.h"

namespace vesk_store::detail {

namespace {

// An existing row with the same kind, pattern and action is left alone: a built-in the user
// switched off stays off, and a user rule with the same pattern keeps its origin.
constexpr std::string_view kInsertBuiltin =
    "INSERT INTO blocklist_rules(rule_kind, pattern, action, origin, enabled, created_at_ms) "
    "VALUES (?1, ?2, 'block', 'builtin', 1, ?3) "
    "ON CONFLICT(rule_kind, pattern, action) DO NOTHING";

}  // namespace

Result<std::size_t> BlocklistWrites::seed_builtin_blocklist(std::int64_t now_ms) {
  auto& conn = connection();
  auto tx = VESK_TRY(conn.transaction());

  std::size_t inserted = 0;
  auto insert_all = [&](blocklist::RuleKind kind, const auto& patterns) -> Result<void> {
    const std::string_view kind_text = blocklist::rule_kinds.text(kind);
    for (std::string_view pattern : patterns) {
      auto changed = VESK_TRY(conn.execute(kInsertBuiltin, kind_text, pattern, now_ms));
      inserted += static_cast<std::size_t>(changed);
    }
    return {};
  };
  // Bundle identifiers first, then title phrases: the rows keep that order.
  VESK_TRY(insert_all(blocklist::RuleKind::bundle_id, blocklist::builtin_bundle_ids));
  VESK_TRY(insert_all(blocklist::RuleKind::window_title_substr, blocklist::builtin_title_phrases));
  VESK_TRY(tx.commit());
  return inserted;
}

}  // namespace vesk_store::detail
