// Building the CREATE TABLE statements of engine.db.
#include "schema/tables.h"

#include <fmt/format.h>

namespace vesk_engine_store::detail::tables {

// The optional IF NOT EXISTS goes between CREATE TABLE and the name. STRICT makes SQLite enforce
// the declared column types. The trailing newline lets several statements be joined into one
// script.
std::string create_table(std::string_view name, std::string_view body, bool if_not_exists) {
  return fmt::format("CREATE TABLE {}{} ({}) STRICT;\n", if_not_exists ? "IF NOT EXISTS " : "", name, body);
}

// kinds is pasted verbatim into the IN list, so it must already be quoted SQL literals. The
// primary key allows one row per package, kind and id.
std::string items_body(std::string_view kinds) {
  return fmt::format(
      "package_id TEXT NOT NULL REFERENCES context_packages (package_id) ON DELETE CASCADE, "
      "item_kind TEXT NOT NULL CHECK (item_kind IN ({})), "
      "open_id INTEGER NOT NULL, "
      "PRIMARY KEY (package_id, item_kind, open_id)",
      kinds);
}

}  // namespace vesk_engine_store::detail::tables
