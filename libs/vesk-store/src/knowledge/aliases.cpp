// Aliases: other written forms of a node.

#include <cstdint>
#include <optional>
#include <string_view>
#include <unordered_map>

#include <sqlite3.h>

#include "vesk_base/try.h"
#include "vesk_store/knowledge/node.h"
#include "vesk_store/store.h"

namespace vesk_store::detail {

using vesk_types::FrameId;
using vesk_types::NodeId;

// The conflict target (node_id, alias) keeps the first record of an alias for a node, with its
// kind, frame and time; a repeat is ignored without error. An absent source frame is stored as
// NULL.
Result<void> KnowledgeWrites::add_alias(NodeId node, std::string_view alias, knowledge::AliasKind kind,
                                        std::optional<FrameId> source_frame, std::int64_t now_ms) {
  std::optional<std::int64_t> frame;
  if (source_frame) frame = source_frame->value;
  VESK_TRY(
      connection().execute("INSERT INTO node_aliases (node_id, alias, alias_kind, source_frame_id, created_at_ms) "
                           "VALUES (?1, ?2, ?3, ?4, ?5) ON CONFLICT (node_id, alias) DO NOTHING",
                           node.value, alias, knowledge::alias_kinds.text(kind), frame, now_ms));
  return {};
}

// One count per node that has aliases; a node without aliases is absent from the map rather than
// zero.
Result<std::unordered_map<NodeId, std::uint64_t>> KnowledgeReads::alias_counts() {
  auto stmt = VESK_TRY(connection().prepared("SELECT node_id, COUNT(*) FROM node_aliases GROUP BY node_id"));
  std::unordered_map<NodeId, std::uint64_t> counts;
  VESK_TRY(stmt.each([&counts](const vesk_sqlite::Statement& row) {
    // A row with non-integer columns is skipped silently instead of failing the read.
    if (row.column_type(0) != SQLITE_INTEGER || row.column_type(1) != SQLITE_INTEGER) return;
    counts.emplace(NodeId{row.column_int64(0)}, static_cast<std::uint64_t>(row.column_int64(1)));
  }));
  return counts;
}

}  // namespace vesk_store::detail
