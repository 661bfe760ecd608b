// The user's own block rules: adding them and listing them per kind.

#include <sqlite3.h>

#include <utility>

#include "vesk_base/try.h"
#include "vesk_store/blocklist/rule.h"
#include "vesk_store/store.h"

namespace vesk_store::detail {

using blocklist::RuleKind;
using blocklist::UserAppBlock;

namespace {

// The conflict target has no origin column, so adding a pattern that matches a built-in rule of
// the same kind switches that built-in row back on and leaves its origin as 'builtin'; the row
// then does not show in the user listings, which filter on origin 'user'.
Result<void> add_user_rule(vesk_sqlite::Connection& conn, RuleKind kind, std::string_view pattern,
                           std::int64_t now_ms) {
  // Adding a pattern that already has a block rule switches that rule back on and changes nothing
  // else of it, so an unblocked rule returns under its old id.
  VESK_TRY(
      conn.execute("INSERT INTO blocklist_rules(rule_kind, pattern, action, origin, enabled, created_at_ms) "
                   "VALUES (?1, ?2, 'block', 'user', 1, ?3) "
                   "ON CONFLICT(rule_kind, pattern, action) DO UPDATE SET enabled = 1",
                   blocklist::rule_kinds.text(kind), pattern, now_ms));
  return {};
}

// Only enabled user block rows of one kind are listed, sorted by pattern ignoring ASCII case, with
// id breaking ties: rows 'b' (id 3), 'A' (id 2) and 'a' (id 1) come back as 'a' (1), 'A' (2), 'b'
// (3).
Result<std::vector<UserAppBlock>> user_blocks_of(vesk_sqlite::Connection& conn, RuleKind kind) {
  auto stmt =
      VESK_TRY(conn.prepared("SELECT id, pattern FROM blocklist_rules "
                             "WHERE enabled = 1 AND origin = 'user' AND action = 'block' AND rule_kind = ?1 "
                             "ORDER BY pattern COLLATE NOCASE, id"));
  VESK_TRY(stmt.bind_all(blocklist::rule_kinds.text(kind)));

  std::vector<UserAppBlock> rules;
  VESK_TRY(stmt.each([&rules](const vesk_sqlite::Statement& row) -> vesk_sqlite::Result<void> {
    // A row with an unexpected column type fails the whole listing with SQLITE_MISMATCH, so the
    // rules gathered so far are dropped rather than returned in part.
    if (row.column_type(0) != SQLITE_INTEGER || row.column_type(1) != SQLITE_TEXT) {
      return std::unexpected(vesk_sqlite::Error{SQLITE_MISMATCH, SQLITE_MISMATCH,
                                                      "blocklist_rules row is not an integer id and a text pattern"});
    }
    rules.push_back(UserAppBlock{.id = row.column_int64(0), .pattern = row.column_text(1)});
    return {};
  }));
  return rules;
}

}  // namespace

// Bundle ids, website hosts and title phrases share one table; each public adder and lister
// differs only in the rule_kind it binds.
Result<void> BlocklistWrites::add_user_block(std::string_view bundle_id, std::int64_t now_ms) {
  return add_user_rule(connection(), RuleKind::bundle_id, bundle_id, now_ms);
}

Result<void> BlocklistWrites::add_user_website_block(std::string_view host, std::int64_t now_ms) {
  return add_user_rule(connection(), RuleKind::url_host, host, now_ms);
}

Result<void> BlocklistWrites::add_user_window_title_block(std::string_view phrase, std::int64_t now_ms) {
  return add_user_rule(connection(), RuleKind::window_title_substr, phrase, now_ms);
}

// Despite the type's name, the same UserAppBlock carries website and window-title rules too.
Result<std::vector<UserAppBlock>> BlocklistReads::user_app_blocks() {
  return user_blocks_of(connection(), RuleKind::bundle_id);
}

Result<std::vector<UserAppBlock>> BlocklistReads::user_website_blocks() {
  return user_blocks_of(connection(), RuleKind::url_host);
}

Result<std::vector<UserAppBlock>> BlocklistReads::user_window_title_blocks() {
  return user_blocks_of(connection(), RuleKind::window_title_substr);
}

}  // namespace vesk_store::detail
