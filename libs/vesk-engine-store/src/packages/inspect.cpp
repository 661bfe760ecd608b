// Reading one package back whole, for the inspection command and for acknowledgements.
#include <string>
#include <tuple>

#include "numeric.h"
#include "packages/kinds.h"
#include "vesk_base/try.h"
#include "vesk_engine_store/engine_store.h"

namespace vesk_engine_store {

namespace {

using vesk_sqlite::Connection;

// Fills the six id lists by passing each row's kind through of_kind; a row whose kind is outside
// the six is dropped. Sorting by kind, then open_id, leaves every list in ascending id order.
Result<void> read_items(Connection& conn, std::string_view id, PackageInspection& p) {
  auto lists = detail::item_lists(p);
  auto r = VESK_TRY(conn.prepared(
      "SELECT item_kind, open_id FROM context_package_items WHERE package_id = ?1 ORDER BY item_kind, open_id"));
  VESK_TRY(r.bind_all(id));
  VESK_TRY(r.each([&](const vesk_sqlite::Statement& s) {
    if (auto* list = detail::of_kind(lists, s.column_text_view(0))) list->push_back(s.column_int64(1));
  }));
  return {};
}

// The stored kind as the static text of the interface; none for a kind without features.
std::optional<std::string_view> feature_kind(std::string_view stored) {
  // Only node and state rows carry features; every other stored kind maps to none.
  if (stored == "node") return std::string_view("node");
  if (stored == "state") return std::string_view("state");
  return std::nullopt;
}

// Features come back ordered by section, then rank, then open_id. Rows whose kind feature_kind
// rejects are skipped, so stray kinds never reach the inspection.
Result<void> read_features(Connection& conn, std::string_view id, PackageInspection& p) {
  auto r = VESK_TRY(conn.prepared(
      "SELECT item_kind, open_id, score_millis, \"rank\", tier, section, truncated "
      "FROM context_package_item_features WHERE package_id = ?1 ORDER BY section, \"rank\", open_id"));
  VESK_TRY(r.bind_all(id));
  VESK_TRY(r.each([&](const vesk_sqlite::Statement& s) {
    auto kind = feature_kind(s.column_text_view(0));
    if (!kind) return;
    // The truncated column is an integer, and any nonzero value reads as true.
    p.features.push_back(ItemFeature{*kind, s.column_int64(1), s.column_int64(2), s.column_int64(3),
                                     s.column_int64(4), s.column_int64(5), s.column_int64(6) != 0});
  }));
  return {};
}

// The transitions covered by any delivery of the package.
constexpr const char* COVERED =
    "SELECT DISTINCT t.transition_id FROM context_package_delivery_transitions t "
    "JOIN context_package_deliveries d ON d.id = t.delivery_id WHERE d.package_id = ?1";

}  // namespace

// Reads the head row first, then items, omissions, deliveries, covered transitions, features and
// receipts, each with its own query on the same package id. Any failing query returns its error
// and the partly filled inspection is discarded.
Result<std::optional<PackageInspection>> EngineStore::inspect_package(std::string_view package_id) {
  using Head = std::tuple<std::string, std::string, std::string, std::string, std::int64_t,
                          std::optional<std::int64_t>, std::int64_t>;
  auto head = VESK_TRY(conn_.one<Head>(
      "SELECT package_id, scope_key_hash, compiler_version, policy_version, created_at_ms, expires_at_ms, token_cost "
      "FROM context_packages WHERE package_id = ?1",
      package_id));
  // An unknown package is not an error: the result is an empty optional, and no further query
  // runs.
  if (!head) return std::optional<PackageInspection>{};

  PackageInspection p;
  auto& [pid, scope, compiler, policy, created, expires, cost] = *head;
  p.package_id = std::move(pid);
  p.scope_key_hash = std::move(scope);
  p.compiler_version = std::move(compiler);
  p.policy_version = std::move(policy);
  p.created_at_ms = created;
  p.expires_at_ms = expires;
  p.token_cost = detail::to_size(cost);

  VESK_TRY(read_items(conn_, package_id, p));

  auto omissions = VESK_TRY(conn_.query<std::tuple<std::string, std::int64_t>>(
      "SELECT reason, count FROM context_package_omissions WHERE package_id = ?1 ORDER BY reason", package_id));
  for (auto& [reason, count] : omissions) p.omissions.push_back(Omission{std::move(reason), detail::to_size(count)});

  // Deliveries are listed oldest first; deliveries in the same millisecond are ordered by
  // destination.
  auto deliveries = VESK_TRY(conn_.query<std::tuple<std::string, std::int64_t, std::int64_t>>(
      "SELECT destination, route_reason, delivered_at_ms FROM context_package_deliveries WHERE package_id = ?1 "
      "ORDER BY delivered_at_ms, destination",
      package_id));
  for (auto& [destination, reason, at] : deliveries) {
    p.deliveries.push_back(InspectedDelivery{std::move(destination), reason, at});
  }

  // DISTINCT in COVERED keeps a transition covered by several deliveries to one entry. The ORDER
  // BY appended here returns the ids ascending.
  p.transition_ids =
      VESK_TRY(conn_.query<std::int64_t>(std::string(COVERED) + " ORDER BY t.transition_id", package_id));

  VESK_TRY(read_features(conn_, package_id, p));

  // Receipts of the covered transitions, whichever decision wrote them.
  const auto receipts = VESK_TRY(conn_.query<std::tuple<std::int64_t, std::int64_t, std::int64_t>>(
      std::string("SELECT route, reason_code, decided_at_ms FROM delivery_receipts WHERE transition_id IN (") +
          COVERED + ") ORDER BY decided_at_ms, id",
      package_id));
  // Receipts are ordered by decision time, then id, so receipts decided in the same millisecond
  // keep the order they were written.
  for (const auto& [route, reason, at] : receipts) p.receipts.push_back(InspectedReceipt{route, reason, at});

  return std::optional<PackageInspection>(std::move(p));
}

}  // namespace vesk_engine_store
