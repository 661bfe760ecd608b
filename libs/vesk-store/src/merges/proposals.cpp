// Recording merge proposals and listing the open ones.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <limits>
#include <string_view>
#include <utility>
#include <vector>

#include <sqlite3.h>

#include "vesk_base/try.h"
#include "vesk_store/merges/proposal.h"
#include "vesk_store/store.h"

namespace vesk_store::detail {

using vesk_types::NodeId;

Result<void> MergesWrites::propose_merge(NodeId node, NodeId other, std::string_view method, double score,
                                         std::int64_t now_ms) {
  if (node == other) return {};
  const NodeId a = std::min(node, other);
  const NodeId b = std::max(node, other);
  // Proposing again refreshes the score only: a decided proposal stays decided, and the same
  // score again writes nothing, so a repeated pass leaves the database untouched.
  VESK_TRY(connection().execute(
      "INSERT INTO merge_candidates (node_a_id, node_b_id, method, score, created_at_ms) VALUES (?1, ?2, ?3, ?4, ?5) "
      "ON CONFLICT (node_a_id, node_b_id, method) DO UPDATE SET score = excluded.score "
      "WHERE merge_candidates.score IS NOT excluded.score",
      a.value, b.value, method, score, now_ms));
  return {};
}

Result<std::size_t> MergesWrites::propose_merges(std::span<const std::pair<NodeId, NodeId>> pairs,
                                                 std::string_view method, double score, std::int64_t now_ms) {
  // A commit per pair would wait for the disk once per pair; a batch per commit keeps the wait
  // short and still lets readers see the pairs arrive.
  constexpr std::size_t kPerCommit = 1024;
  auto& conn = connection();
  std::size_t recorded = 0;
  while (recorded < pairs.size()) {
    auto tx = VESK_TRY(conn.transaction());
    const std::size_t end = std::min(pairs.size(), recorded + kPerCommit);
    for (; recorded < end; ++recorded) {
      const auto& [a, b] = pairs[recorded];
      if (auto r = propose_merge(a, b, method, score, now_ms); !r) {
        // What was recorded before the failure stays.
        if (tx.active()) (void)tx.commit();
        return std::unexpected(std::move(r.error()));
      }
    }
    VESK_TRY(tx.commit());
  }
  return recorded;
}

Result<std::vector<std::pair<NodeId, NodeId>>> MergesReads::alias_label_pairs() {
  // The join order is fixed: each alias, its owner by id, the other node by (type, label). The
  // "+" keeps the planner off the partial type index, which would read a whole type per alias.
  auto stmt = VESK_TRY(connection().prepared(
      "SELECT a.node_id, o.id FROM node_aliases AS a "
      "CROSS JOIN nodes AS n ON n.id = a.node_id "
      "CROSS JOIN nodes AS o ON o.node_type = n.node_type AND o.label = a.alias "
      "WHERE o.id != n.id AND +n.retired_at_ms IS NULL AND +o.retired_at_ms IS NULL"));
  std::vector<std::pair<NodeId, NodeId>> pairs;
  VESK_TRY(stmt.each([&pairs](const vesk_sqlite::Statement& row) {
    if (row.column_type(0) != SQLITE_INTEGER || row.column_type(1) != SQLITE_INTEGER) return;
    pairs.emplace_back(NodeId{row.column_int64(0)}, NodeId{row.column_int64(1)});
  }));
  return pairs;
}

Result<std::vector<knowledge::Proposal>> MergesReads::open_proposals(std::uint64_t limit) {
  auto stmt = VESK_TRY(
      connection().prepared("SELECT m.id, a.node_type, a.id, COALESCE(a.display_label, a.label), "
                            "(SELECT COUNT(*) FROM sightings s WHERE s.node_id = a.id), "
                            "b.id, COALESCE(b.display_label, b.label), "
                            "(SELECT COUNT(*) FROM sightings s WHERE s.node_id = b.id), m.method "
                            "FROM merge_candidates m "
                            "JOIN nodes a ON a.id = m.node_a_id "
                            "JOIN nodes b ON b.id = m.node_b_id "
                            "WHERE m.state = 'proposed' AND a.retired_at_ms IS NULL AND b.retired_at_ms IS NULL "
                            "ORDER BY m.id LIMIT ?1"));
  constexpr auto kMax = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
  VESK_TRY(stmt.bind_all(static_cast<std::int64_t>(std::min(limit, kMax))));
  std::vector<knowledge::Proposal> proposals;
  VESK_TRY(stmt.each([&proposals](const vesk_sqlite::Statement& row) {
    for (int col : {0, 2, 4, 5, 7}) {
      if (row.column_type(col) != SQLITE_INTEGER) return;
    }
    for (int col : {1, 3, 6, 8}) {
      if (row.column_type(col) != SQLITE_TEXT) return;
    }
    proposals.push_back(knowledge::Proposal{
        .id = row.column_int64(0),
        .node_type = row.column_text(1),
        .a_id = NodeId{row.column_int64(2)},
        .a_label = row.column_text(3),
        .a_sources = row.column_int64(4),
        .b_id = NodeId{row.column_int64(5)},
        .b_label = row.column_text(6),
        .b_sources = row.column_int64(7),
        .method = row.column_text(8),
    });
  }));
  return proposals;
}

Result<bool> MergesWrites::reject_merge(std::int64_t proposal_id, std::int64_t now_ms) {
  auto changed = VESK_TRY(connection().execute(
      "UPDATE merge_candidates SET state = 'rejected', decided_at_ms = ?2 WHERE id = ?1 AND state = 'proposed'",
      proposal_id, now_ms));
  return changed > 0;
}

}  // namespace vesk_store::detail
