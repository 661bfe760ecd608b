// Switching off the user's own block rules: the row stays, so the rule can come back under its id.

#include "vesk_base/try.h"
#include "vesk_store/blocklist/rule.h"
#include "vesk_store/store.h"

namespace vesk_store::detail {

namespace {

Result<bool> remove_user_rule(vesk_sqlite::Connection& conn, blocklist::RuleKind kind, std::int64_t rule_id) {
  const auto changed = VESK_TRY(
      conn.execute("UPDATE blocklist_rules SET enabled = 0 WHERE id = ?1 AND origin = 'user' AND action = 'block' "
                   "AND rule_kind = ?2 AND enabled = 1",
                   rule_id, blocklist::rule_kinds.text(kind)));
  return changed == 1;
}

}  // namespace

Result<bool> BlocklistWrites::remove_user_block(std::int64_t rule_id) {
  return remove_user_rule(connection(), blocklist::RuleKind::bundle_id, rule_id);
}

Result<bool> BlocklistWrites::remove_user_website_block(std::int64_t rule_id) {
  return remove_user_rule(connection(), blocklist::RuleKind::url_host, rule_id);
}

Result<bool> BlocklistWrites::remove_user_window_title_block(std::int64_t rule_id) {
  return remove_user_rule(connection(), blocklist::RuleKind::window_title_substr, rule_id);
}

}  // namespace vesk_store::detail
