// The type of every live node, for the merge proposers.

#include <string>
#include <unordered_map>

#include <sqlite3.h>

#include "vesk_base/try.h"
#include "vesk_store/store.h"

namespace vesk_store::detail {

using vesk_types::NodeId;

Result<std::unordered_map<NodeId, std::string>> RelationsReads::node_types() {
  // Retired nodes are left out.
  auto stmt = VESK_TRY(connection().prepared("SELECT id, node_type FROM nodes WHERE retired_at_ms IS NULL"));
  std::unordered_map<NodeId, std::string> types;
  VESK_TRY(stmt.each([&types](const vesk_sqlite::Statement& row) {
    // A row whose id is not an integer, or whose type is not text, is skipped silently and not
    // reported as an error.
    if (row.column_type(0) != SQLITE_INTEGER || row.column_type(1) != SQLITE_TEXT) return;
    // emplace keeps the first entry if an id were to repeat.
    types.emplace(NodeId{row.column_int64(0)}, row.column_text(1));
  }));
  return types;
}

}  // namespace vesk_store::detail
