// Accepting a merge: the loser retires into the survivor and lends it its name as an alias.
// Nothing else moves; reads resolve the merge.

#include <cstdint>
#include <string>
#include <tuple>

#include "vesk_base/try.h"
#include "vesk_store/merges/merge_outcome.h"
#include "vesk_store/store.h"

namespace vesk_store::detail {

using vesk_types::NodeId;
using knowledge::MergeOutcome;

Result<MergeOutcome> MergesWrites::accept_merge(std::int64_t proposal_id, NodeId keep, std::int64_t now_ms) {
  auto& conn = connection();
  // Every refusal returns with the guard still open, which rolls the transaction back.
  auto tx = VESK_TRY(conn.transaction());

  using Pair = std::tuple<std::int64_t, std::int64_t>;
  auto pair = VESK_TRY(conn.one<Pair>(
      "SELECT node_a_id, node_b_id FROM merge_candidates WHERE id = ?1 AND state = 'proposed'", proposal_id));
  if (!pair) return MergeOutcome::NotOpen{};
  const NodeId a{std::get<0>(*pair)};
  const NodeId b{std::get<1>(*pair)};

  // Merging a retired node again could close a cycle, and the evidence of a cycle is counted nowhere.
  auto retired = VESK_TRY(conn.one<std::int64_t>(
      "SELECT COUNT(*) FROM nodes WHERE id IN (?1, ?2) AND retired_at_ms IS NOT NULL", a.value, b.value));
  if (retired.value_or(0) > 0) return MergeOutcome::AlreadyRetired{};

  NodeId loser;
  if (keep == a) {
    loser = b;
  } else if (keep == b) {
    loser = a;
  } else {
    return MergeOutcome::KeepNotInPair{};
  }

  auto name =
      VESK_TRY(conn.one<std::string>("SELECT COALESCE(display_label, label) FROM nodes WHERE id = ?1", loser.value));
  if (!name) {
    constexpr int kNotFound = 12;  // SQLITE_NOTFOUND
    return std::unexpected(Error(vesk_sqlite::Error{kNotFound, kNotFound, "query returned no rows: loser"}));
  }

  VESK_TRY(
      conn.execute("INSERT INTO node_aliases (node_id, alias, alias_kind, source_frame_id, created_at_ms) "
                   "VALUES (?1, ?2, 'embedding', NULL, ?3) ON CONFLICT (node_id, alias) DO NOTHING",
                   keep.value, *name, now_ms));

  VESK_TRY(conn.execute("UPDATE nodes SET retired_into_id = ?2, retired_at_ms = ?3 WHERE id = ?1", loser.value,
                        keep.value, now_ms));

  VESK_TRY(conn.execute("UPDATE merge_candidates SET state = 'accepted', decided_at_ms = ?2 WHERE id = ?1", proposal_id,
                        now_ms));

  VESK_TRY(tx.commit());
  return MergeOutcome::Merged{keep, loser};
}

}  // namespace vesk_store::detail
