// Node vectors: which live nodes still need one, writing one, reading all of a model.

#include <algorithm>
#include <cstdint>
#include <functional>
#include <limits>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <sqlite3.h>

#include "vesk_base/try.h"
#include "vesk_store/embeddings/vector_blob.h"
#include "vesk_store/store.h"

namespace vesk_store::detail {

using vesk_types::NodeId;

namespace {

// Counts beyond what SQLite takes are as good as no limit.
std::int64_t sql_limit(std::uint64_t n) noexcept {
  // Clamp rather than cast: values above INT64_MAX would wrap negative in a plain cast, while here
  // UINT64_MAX becomes INT64_MAX.
  constexpr auto kMax = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
  return static_cast<std::int64_t>(n > kMax ? kMax : n);
}

}  // namespace

// Keyset paging by node id: passing the last id of one page as after yields the next page. Retired
// nodes and nodes that already hold a vector of this model are left out, so a node that gets its
// vector between calls drops out of later pages.
Result<std::vector<std::pair<NodeId, std::string>>> EmbeddingsReads::nodes_missing_embedding(std::string_view model,
                                                                                             std::uint64_t limit,
                                                                                             NodeId after) {
  auto stmt = VESK_TRY(connection().prepared(
      "SELECT n.id, n.label FROM nodes AS n WHERE n.retired_at_ms IS NULL AND n.id > ?3 "
      "AND NOT EXISTS (SELECT 1 FROM node_embeddings AS e WHERE e.node_id = n.id AND e.model = ?1) "
      "ORDER BY n.id LIMIT ?2"));
  VESK_TRY(stmt.bind_all(model, sql_limit(limit), after.value));
  std::vector<std::pair<NodeId, std::string>> nodes;
  VESK_TRY(stmt.each([&nodes](const vesk_sqlite::Statement& row) {
    // Rows whose columns have unexpected types are skipped silently, so a page can hold fewer than
    // limit entries while more rows remain.
    if (row.column_type(0) != SQLITE_INTEGER || row.column_type(1) != SQLITE_TEXT) return;
    nodes.emplace_back(NodeId{row.column_int64(0)}, row.column_text(1));
  }));
  return nodes;
}

// On replacement only vector and created_at_ms change. The newer created_at_ms moves the row past
// earlier cursors of node_embeddings_after, so that reader sees the re-stored vector again.
Result<void> EmbeddingsWrites::put_node_embedding(NodeId node, std::string_view model, std::span<const float> vector,
                                                  std::int64_t now_ms) {
  const auto bytes = embeddings::encode_vector(vector);
  // The stored dim is kept on replacement, so the table's length check refuses a vector of
  // another length and the old one stays.
  VESK_TRY(connection().execute(
      "INSERT INTO node_embeddings (node_id, model, dim, vector, created_at_ms) VALUES (?1, ?2, ?3, ?4, ?5) "
      "ON CONFLICT (node_id, model) DO UPDATE SET vector = excluded.vector, created_at_ms = excluded.created_at_ms",
      node.value, model, static_cast<std::int64_t>(vector.size()), bytes, now_ms));
  return {};
}

// Decodes every vector of the model into memory at once, ordered by node id; each_node_embedding
// walks the same rows without keeping them.
Result<std::vector<std::pair<NodeId, std::vector<float>>>> EmbeddingsReads::node_embeddings(std::string_view model) {
  auto stmt =
      VESK_TRY(connection().prepared("SELECT node_id, vector FROM node_embeddings WHERE model = ?1 ORDER BY node_id"));
  VESK_TRY(stmt.bind_all(model));
  std::vector<std::pair<NodeId, std::vector<float>>> vectors;
  VESK_TRY(stmt.each([&vectors](const vesk_sqlite::Statement& row) {
    if (row.column_type(0) != SQLITE_INTEGER || row.column_type(1) != SQLITE_BLOB) return;
    const auto blob = row.column_blob(1);
    vectors.emplace_back(NodeId{row.column_int64(0)}, embeddings::decode_vector(blob));
  }));
  return vectors;
}

// Pages on the pair (created_at_ms, node_id). A row (t, n) follows the cursor (t0, n0) when t >
// t0, or t == t0 and n > n0. With the cursor (100, 7), the row (100, 5) is skipped, and (100, 9)
// then (101, 2) are returned.
Result<std::vector<embeddings::StoredVector>> EmbeddingsReads::node_embeddings_after(
    std::string_view model, embeddings::VectorCursor after, std::uint64_t limit) {
  auto stmt = VESK_TRY(connection().prepared(
      "SELECT node_id, vector, created_at_ms FROM node_embeddings WHERE model = ?1 "
      "AND (created_at_ms > ?2 OR (created_at_ms = ?2 AND node_id > ?3)) "
      "ORDER BY created_at_ms, node_id LIMIT ?4"));
  VESK_TRY(stmt.bind_all(model, after.stored_at_ms, after.node.value, sql_limit(limit)));
  std::vector<embeddings::StoredVector> vectors;
  VESK_TRY(stmt.each([&vectors](const vesk_sqlite::Statement& row) {
    if (row.column_type(0) != SQLITE_INTEGER || row.column_type(1) != SQLITE_BLOB ||
        row.column_type(2) != SQLITE_INTEGER) {
      return;
    }
    const NodeId node{row.column_int64(0)};
    // The third member is the row's own cursor; passing the last row's cursor back as after
    // continues from just past it.
    vectors.push_back({node, embeddings::decode_vector(row.column_blob(1)), {row.column_int64(2), node}});
  }));
  return vectors;
}

// The span handed to visit points into a vector that lives only for that call, so a visitor that
// keeps the data must copy it.
Result<void> EmbeddingsReads::each_node_embedding(std::string_view model,
                                                  const std::function<void(NodeId, std::span<const float>)>& visit) {
  auto stmt =
      VESK_TRY(connection().prepared("SELECT node_id, vector FROM node_embeddings WHERE model = ?1 ORDER BY node_id"));
  VESK_TRY(stmt.bind_all(model));
  VESK_TRY(stmt.each([&visit](const vesk_sqlite::Statement& row) {
    if (row.column_type(0) != SQLITE_INTEGER || row.column_type(1) != SQLITE_BLOB) return;
    const auto vector = embeddings::decode_vector(row.column_blob(1));
    visit(NodeId{row.column_int64(0)}, vector);
  }));
  return {};
}

Result<std::vector<std::pair<NodeId, std::vector<float>>>> EmbeddingsReads::node_embeddings_of(
    std::string_view model, std::span<const NodeId> nodes) {
  // One prepared statement is rebound for each id. The ids are sorted and deduplicated first, so
  // the input {9, 3, 9} queries 3 and then 9; the result is ordered by node id, and ids without a
  // vector of this model are simply absent.
  auto stmt = VESK_TRY(connection().prepared("SELECT vector FROM node_embeddings WHERE model = ?1 AND node_id = ?2"));
  std::vector<NodeId> sorted(nodes.begin(), nodes.end());
  std::ranges::sort(sorted);
  const auto [first, last] = std::ranges::unique(sorted);
  sorted.erase(first, last);
  std::vector<std::pair<NodeId, std::vector<float>>> vectors;
  for (const NodeId node : sorted) {
    VESK_TRY(stmt.bind_all(model, node.value));
    VESK_TRY(stmt.each([&vectors, node](const vesk_sqlite::Statement& row) {
      if (row.column_type(0) != SQLITE_BLOB) return;
      vectors.emplace_back(node, embeddings::decode_vector(row.column_blob(0)));
    }));
  }
  return vectors;
}

}  // namespace vesk_store::detail
