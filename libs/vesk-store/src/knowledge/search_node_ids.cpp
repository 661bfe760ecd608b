// Node search: labels containing the query, and nodes seen on frames whose text contains it.

#include <algorithm>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include <sqlite3.h>

#include "knowledge/sql_helpers.h"
#include "vesk_base/try.h"
#include "vesk_base/unicode.h"
#include "vesk_store/knowledge/search.h"
#include "vesk_store/store.h"

namespace vesk_store::detail {

using vesk_sqlite::Statement;
using vesk_types::NodeId;

namespace {

// How many matching frames a node was seen on, and the last of them counted.
struct FramesSeen {
  std::int64_t frames = 0;
  std::int64_t last_frame = std::numeric_limits<std::int64_t>::min();
};

}  // namespace

Result<knowledge::NodeSearchHits> KnowledgeReads::search_node_ids(std::string_view query, std::uint64_t limit) {
  knowledge::NodeSearchHits hits;
  const std::string_view trimmed = vesk_base::unicode::trim(query);
  if (vesk_base::unicode::count_scalars(trimmed) < knowledge::MIN_QUERY_CHARS) {
    hits.query_too_short = true;
    return hits;
  }
  // The whole query is one FTS5 string: whatever it contains, it cannot change the expression.
  const std::string phrase = knowledge::quote_fts_string(trimmed);
  auto& conn = connection();

  // Label hits, mapped to the live node each became. The limit applies before the mapping.
  std::vector<std::int64_t> label_rows;
  {
    auto stmt = VESK_TRY(conn.prepare("SELECT rowid FROM nodes_fts WHERE nodes_fts MATCH ?1 LIMIT ?2"));
    VESK_TRY(stmt.bind_all(phrase, knowledge::detail::sql_limit(limit)));
    VESK_TRY(stmt.each([&label_rows](const Statement& row) -> vesk_sqlite::Result<void> {
      if (row.column_type(0) != SQLITE_INTEGER) return std::unexpected(knowledge::detail::unreadable_row("nodes_fts"));
      label_rows.push_back(row.column_int64(0));
      return {};
    }));
  }
  for (std::int64_t id : label_rows) {
    auto live = VESK_TRY(live_id(NodeId{id}));
    if (!live) continue;
    if (std::find(hits.label_ids.begin(), hits.label_ids.end(), *live) == hits.label_ids.end()) {
      hits.label_ids.push_back(*live);
    }
  }

  // Text hits: nodes sighted on the frames that showed a matching line, counted in frames. The
  // matching frames are gathered first (each once, however many of its lines match) and their
  // sightings come back in frame order, so the counting needs no sort over every sighting.
  std::unordered_map<std::int64_t, FramesSeen> per_node;
  {
    auto stmt = VESK_TRY(conn.prepare("SELECT s.frame_id, s.node_id FROM sightings AS s "
                                      "WHERE s.frame_id IN (SELECT ft.frame_id FROM text_blob_fts "
                                      "JOIN frame_text AS ft ON ft.text_id = text_blob_fts.rowid "
                                      "WHERE text_blob_fts MATCH ?1) "
                                      "AND s.node_id IS NOT NULL ORDER BY s.frame_id"));
    VESK_TRY(stmt.bind_all(phrase));
    VESK_TRY(stmt.each([&per_node](const Statement& row) -> vesk_sqlite::Result<void> {
      if (row.column_type(0) != SQLITE_INTEGER || row.column_type(1) != SQLITE_INTEGER) {
        return std::unexpected(knowledge::detail::unreadable_row("the text co-occurrence query"));
      }
      const std::int64_t frame = row.column_int64(0);
      FramesSeen& seen = per_node[row.column_int64(1)];
      // Rows come in frame order: a node seen twice on one frame meets its last frame again.
      assert(seen.last_frame <= frame);
      if (seen.last_frame != frame) {
        seen.last_frame = frame;
        ++seen.frames;
      }
      return {};
    }));
  }
  // The most seen first, ties by id; only the over-fetched head goes on to the merge mapping.
  std::vector<std::pair<std::int64_t, std::int64_t>> text_rows;
  text_rows.reserve(per_node.size());
  for (const auto& [id, seen] : per_node) text_rows.emplace_back(id, seen.frames);
  const auto by_frames = [](const auto& a, const auto& b) {
    return a.second != b.second ? a.second > b.second : a.first < b.first;
  };
  const auto keep = static_cast<std::size_t>(
      std::min<std::uint64_t>(knowledge::detail::over_fetch(limit), text_rows.size()));
  std::partial_sort(text_rows.begin(), text_rows.begin() + static_cast<std::ptrdiff_t>(keep), text_rows.end(),
                    by_frames);
  text_rows.resize(keep);
  // A merged node's frames count for its survivor; a frame on which two of them were seen
  // counts twice.
  std::unordered_map<NodeId, std::int64_t> summed;
  for (auto [id, frames] : text_rows) {
    auto live = VESK_TRY(live_id(NodeId{id}));
    if (live) summed[*live] += frames;
  }
  hits.text_hits.assign(summed.begin(), summed.end());
  std::sort(hits.text_hits.begin(), hits.text_hits.end(), by_frames);
  return hits;
}

}  // namespace vesk_store::detail
