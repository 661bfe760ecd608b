// Loading the enabled privacy rules into a Blocklist.

#include <sqlite3.h>

#include <utility>
#include <vector>

#include "vesk_base/try.h"
#include "vesk_base/unicode.h"
#include "vesk_store/blocklist/blocklist.h"
#include "vesk_store/blocklist/rule.h"
#include "vesk_store/store.h"

namespace vesk_store::detail {

Result<blocklist::Blocklist> BlocklistReads::load_blocklist() {
  auto stmt = VESK_TRY(connection().prepared(
      "SELECT rule_kind, pattern, action, origin FROM blocklist_rules WHERE enabled = 1 ORDER BY id"));

  std::vector<blocklist::Rule> rules;
  // A failed step would leave rules out without a trace; that must not pass for a complete list.
  VESK_TRY(stmt.each([&rules](const vesk_sqlite::Statement& row) {
    // A rule we cannot read is left out rather than failing the whole load.
    for (int col = 0; col < 4; ++col) {
      if (row.column_type(col) != SQLITE_TEXT) return;
    }
    auto kind = blocklist::rule_kinds.parse(row.column_text_view(0));
    if (!kind) return;
    rules.push_back(blocklist::Rule{
        .pattern = vesk_base::unicode::to_lower(row.column_text_view(1)),
        .allow = row.column_text_view(2) == "allow",
        .builtin = row.column_text_view(3) == "builtin",
        .kind = *kind,
    });
  }));
  return blocklist::Blocklist(std::move(rules));
}

}  // namespace vesk_store::detail
