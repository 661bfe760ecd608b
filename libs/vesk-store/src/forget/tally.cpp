// The shared counts of Forget and its preview.

#include "forget/tally.h"

#include <fmt/format.h>
#include <sqlite3.h>

#include "vesk_base/try.h"
#include "vesk_store/redact/sql_ids.h"

namespace vesk_store::forget::detail {

using vesk_sqlite::Statement;

Going going_of(std::span<const vesk_types::FrameId> frames, std::span<const std::int64_t> messages) {
  std::vector<std::int64_t> frame_values;
  frame_values.reserve(frames.size());
  for (vesk_types::FrameId f : frames) frame_values.push_back(f.value);
  return Going{redact::ids(frame_values), redact::ids(messages)};
}

Result<std::uint64_t> count(vesk_sqlite::Connection& conn, const std::string& sql) {
  // The text changes with the id lists, so the statement is not cached.
  auto stmt = VESK_TRY(conn.prepare(sql));
  auto s = VESK_TRY(stmt.step());
  if (s == vesk_sqlite::Step::done) {
    return std::unexpected(Error(vesk_sqlite::Error{SQLITE_NOTFOUND, SQLITE_NOTFOUND, "query returned no rows"}));
  }
  const std::int64_t v = stmt.column_int64(0);
  return v > 0 ? static_cast<std::uint64_t>(v) : 0;
}

Result<Tally> tally(vesk_sqlite::Connection& conn, const Going& going) {
  Tally t;
  // Each sighting has exactly one anchor, so the two parts never count a row twice. The anchor
  // indexes drive both; an empty list is an empty IN.
  auto sightings = VESK_TRY(count(conn, fmt::format("SELECT (SELECT COUNT(*) FROM sightings WHERE frame_id IN ({})) + "
                                                    "(SELECT COUNT(*) FROM sightings WHERE session_message_id IN ({}))",
                                                    going.frame_ids, going.message_ids)));
  t.sightings = sightings;

  // Per touched node, its going and staying sightings in one pass over that node's rows, rather
  // than a probe for a staying sighting per going one (quadratic for a much-seen node).
  const std::string gs = redact::going("s", going.frame_ids, going.message_ids);
  auto stmt = VESK_TRY(conn.prepare(
      fmt::format("WITH touched (id) AS ("
                  "  SELECT node_id FROM sightings WHERE frame_id IN ({0}) AND node_id IS NOT NULL"
                  "  UNION SELECT node_id FROM sightings WHERE session_message_id IN ({1}) AND node_id IS NOT NULL),"
                  " per_node AS ("
                  "  SELECT s.node_id AS id, SUM({2}) AS going, SUM(NOT {2}) AS staying FROM sightings AS s"
                  "   WHERE s.node_id IN (SELECT id FROM touched) GROUP BY s.node_id)"
                  " SELECT COUNT(*), COALESCE(SUM(staying = 0), 0),"
                  "        COALESCE(SUM(CASE WHEN staying > 0 THEN going ELSE 0 END), 0) FROM per_node",
                  going.frame_ids, going.message_ids, gs)));
  auto s = VESK_TRY(stmt.step());
  if (s == vesk_sqlite::Step::done) {
    return std::unexpected(Error(vesk_sqlite::Error{SQLITE_NOTFOUND, SQLITE_NOTFOUND, "query returned no rows"}));
  }
  auto as_count = [](std::int64_t v) { return v > 0 ? static_cast<std::uint64_t>(v) : 0; };
  t.touched = as_count(stmt.column_int64(0));
  t.nodes_deleted = as_count(stmt.column_int64(1));
  t.kept_sightings_lost = as_count(stmt.column_int64(2));
  return t;
}

Result<std::vector<std::int64_t>> kin_anchors(vesk_sqlite::Connection& conn, vesk_types::NodeId node,
                                              std::string_view column) {
  // UNION, not UNION ALL: a damaged merge chain that loops still ends.
  auto stmt = VESK_TRY(conn.prepared(fmt::format(
      "WITH RECURSIVE kin (id) AS (SELECT ?1 UNION SELECT n.id FROM nodes AS n JOIN kin ON n.retired_into_id = kin.id) "
      "SELECT DISTINCT {0} FROM sightings WHERE node_id IN (SELECT id FROM kin) AND {0} IS NOT NULL ORDER BY {0}",
      column)));
  VESK_TRY(stmt.bind_all(node.value));
  std::vector<std::int64_t> out;
  VESK_TRY(stmt.each([&out](const Statement& row) {
    if (row.column_type(0) == SQLITE_INTEGER) out.push_back(row.column_int64(0));
  }));
  return out;
}

Result<FrameFootprint> frame_footprint(vesk_sqlite::Connection& conn, const Going& going) {
  auto lines =
      VESK_TRY(count(conn, fmt::format("SELECT COUNT(*) FROM frame_text WHERE frame_id IN ({})", going.frame_ids)));
  auto bytes = VESK_TRY(
      count(conn, fmt::format("SELECT COALESCE(SUM(bytes), 0) FROM frames WHERE id IN ({}) AND rel_path IS NOT NULL",
                              going.frame_ids)));
  return FrameFootprint{lines, bytes};
}

}  // namespace vesk_store::forget::detail
