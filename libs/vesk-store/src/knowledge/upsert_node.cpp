// Finding or creating a node. File labels get two extra chances to meet an existing node before
// a new one is made: a path cut off at the left (or a longer form of one), and a label misread by
// text recognition. The other form becomes an alias of that node.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <sqlite3.h>

#include "knowledge/sql_helpers.h"
#include "vesk_base/try.h"
#include "vesk_base/unicode.h"
#include "vesk_store/knowledge/label_match.h"
#include "vesk_store/knowledge/node.h"
#include "vesk_store/store.h"

namespace vesk_store::detail {

using vesk_sqlite::Connection;
using vesk_sqlite::Statement;
using vesk_types::FrameId;
using vesk_types::NodeId;

namespace {

constexpr std::string_view kFileType = "file";

struct Candidate {
  std::int64_t id = 0;
  std::string label;
};

// Readable (integer, text) rows of a candidate query; others are skipped. At most `max_rows`
// kept rows are read when `keep` accepts them.
template <class Keep>
Result<std::vector<Candidate>> candidates(Statement& stmt, std::size_t max_rows, Keep keep) {
  std::vector<Candidate> out;
  VESK_TRY(stmt.each([&](const Statement& row) {
    if (row.column_type(0) != SQLITE_INTEGER || row.column_type(1) != SQLITE_TEXT) return true;
    std::string_view label = row.column_text_view(1);
    if (!keep(label)) return true;
    out.push_back(Candidate{row.column_int64(0), std::string(label)});
    return out.size() < max_rows;
  }));
  return out;
}

Result<std::optional<std::int64_t>> exact_id(Connection& conn, const knowledge::NewNode& node) {
  auto id = VESK_TRY(
      conn.one<std::int64_t>("SELECT id FROM nodes WHERE node_type = ?1 AND label = ?2", node.node_type, node.label));
  return id;
}

}  // namespace

Result<NodeId> KnowledgeWrites::upsert_node(const knowledge::NewNode& node, std::int64_t now_ms,
                                            std::optional<FrameId> source_frame) {
  auto& conn = connection();

  // 1. The same type and label, live or retired.
  auto exact = VESK_TRY(exact_id(conn, node));
  if (exact) return self().evidence_id(NodeId{*exact});

  const bool file_rules = node.node_type == kFileType &&
                          vesk_base::unicode::count_scalars(node.label) >= knowledge::MIN_FILE_MATCH_CHARS;
  if (file_rules) {
    const auto min_chars = static_cast<std::int64_t>(knowledge::MIN_FILE_MATCH_CHARS);

    // 2. One label ends with the other (on characters; not necessarily at a separator). Only a
    // single candidate counts, so two rows are enough to tell.
    auto suffix =
        VESK_TRY(conn.prepared("SELECT id, label FROM nodes "
                               "WHERE node_type = 'file' AND retired_at_ms IS NULL AND length(label) >= ?2 "
                               "AND ((length(label) >= length(?1) AND substr(label, -length(?1)) = ?1) "
                               "OR (length(?1) > length(label) AND substr(?1, -length(label)) = label)) "
                               "LIMIT 2"));
    VESK_TRY(suffix.bind_all(node.label, min_chars));
    auto found = VESK_TRY(candidates(suffix, 2, [](std::string_view) { return true; }));
    if (found.size() == 1) {
      const Candidate& existing = found.front();
      const NodeId id{existing.id};
      if (node.label.size() <= existing.label.size()) {
        // The cut-off form: the existing label stays, the new text is what the screen showed.
        VESK_TRY(add_alias(id, node.label, knowledge::AliasKind::observed, source_frame, now_ms));
      } else {
        // The longer form becomes the label. The old label was read from an earlier frame we do
        // not know, so its alias carries no frame.
        const std::string& display = node.display_label ? *node.display_label : node.label;
        VESK_TRY(conn.execute("UPDATE nodes SET label = ?1, display_label = ?2 WHERE id = ?3", node.label, display,
                              existing.id));
        VESK_TRY(add_alias(id, existing.label, knowledge::AliasKind::observed, std::nullopt, now_ms));
      }
      return self().evidence_id(id);
    }

    // 3. Exactly one live file label that differs only at OCR-confusable characters.
    auto same_length = VESK_TRY(conn.prepared(
        "SELECT id, label FROM nodes WHERE node_type = 'file' AND retired_at_ms IS NULL AND length(label) = ?1"));
    const auto chars = static_cast<std::int64_t>(vesk_base::unicode::count_scalars(node.label));
    VESK_TRY(same_length.bind_all(chars));
    auto variants = VESK_TRY(candidates(
        same_length, 2, [&](std::string_view label) { return knowledge::only_ocr_confusions(node.label, label); }));
    if (variants.size() == 1) {
      const NodeId id{variants.front().id};
      VESK_TRY(add_alias(id, node.label, knowledge::AliasKind::observed, source_frame, now_ms));
      return self().evidence_id(id);
    }
  }

  // 4. A new node. Another connection may have made the same one since step 1: then the insert
  // does nothing and the lookup finds that node.
  VESK_TRY(conn.execute(
      "INSERT INTO nodes (node_type, label, display_label, metadata, ownership, promotable, created_at_ms) "
      "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7) ON CONFLICT (node_type, label) DO NOTHING",
      node.node_type, node.label, node.display_label, node.metadata, knowledge::ownerships.text(node.ownership),
      node.promotable, now_ms));
  auto created = VESK_TRY(exact_id(conn, node));
  if (!created) return std::unexpected(Error(knowledge::detail::missing_row("the node just inserted")));
  return self().evidence_id(NodeId{*created});
}

}  // namespace vesk_store::detail
