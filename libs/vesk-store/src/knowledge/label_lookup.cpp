// Label questions: a node's label, a node by label or alias, the live file labels.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <sqlite3.h>

#include "vesk_base/try.h"
#include "vesk_base/unicode.h"
#include "vesk_store/store.h"

namespace vesk_store::detail {

using vesk_types::NodeId;

namespace {

// Text lookups compare with the trimmed text under full Unicode lowercasing.
std::string lookup_key(std::string_view text) {
  return vesk_base::unicode::to_lower(vesk_base::unicode::trim(text));
}

}  // namespace

Result<std::optional<std::pair<std::string, std::string>>> KnowledgeReads::node_label(NodeId node) {
  auto row = VESK_TRY(connection().one<std::tuple<std::string, std::string>>(
      "SELECT node_type, COALESCE(display_label, label) FROM nodes WHERE id = ?1", node.value));
  if (!row) return std::optional<std::pair<std::string, std::string>>{};
  auto& [type, label] = *row;
  return std::optional<std::pair<std::string, std::string>>{std::pair{std::move(type), std::move(label)}};
}

Result<std::optional<NodeId>> KnowledgeReads::node_id_by_label(std::string_view text) {
  // Lowest id first, so the choice among types sharing a label is stable.
  auto id = VESK_TRY(connection().one<std::int64_t>(
      "SELECT id FROM nodes WHERE label = ?1 AND retired_at_ms IS NULL ORDER BY id LIMIT 1", lookup_key(text)));
  if (!id) return std::optional<NodeId>{};
  return std::optional<NodeId>{NodeId{*id}};
}

Result<std::optional<NodeId>> KnowledgeReads::node_id_by_label_or_alias(std::string_view text) {
  auto by_label = node_id_by_label(text);
  if (!by_label || *by_label) return by_label;
  // LOWER folds ASCII only: an alias stored as Main.MD is found by "main.md".
  auto id = VESK_TRY(
      connection().one<std::int64_t>("SELECT a.node_id FROM node_aliases AS a JOIN nodes AS n ON n.id = a.node_id "
                                     "WHERE LOWER(a.alias) = ?1 AND n.retired_at_ms IS NULL ORDER BY a.id LIMIT 1",
                                     lookup_key(text)));
  if (!id) return std::optional<NodeId>{};
  return std::optional<NodeId>{NodeId{*id}};
}

Result<std::vector<std::pair<NodeId, std::string>>> KnowledgeReads::live_file_labels() {
  auto stmt =
      VESK_TRY(connection().prepared("SELECT id, label FROM nodes WHERE node_type = 'file' AND retired_at_ms IS NULL"));
  std::vector<std::pair<NodeId, std::string>> labels;
  VESK_TRY(stmt.each([&labels](const vesk_sqlite::Statement& row) {
    if (row.column_type(0) != SQLITE_INTEGER || row.column_type(1) != SQLITE_TEXT) return;
    labels.emplace_back(NodeId{row.column_int64(0)}, row.column_text(1));
  }));
  return labels;
}

}  // namespace vesk_store::detail
