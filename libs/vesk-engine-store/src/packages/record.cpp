// Recording a package and one delivery of it, all in one transaction.
#include <set>
#include <string>
#include <tuple>
#include <utility>

#include "fail.h"
#include "numeric.h"
#include "packages/kinds.h"
#include "vesk_engine_store/engine_store.h"

namespace vesk_engine_store {

namespace {

using vesk_base::sqlite::Connection;
using vesk_store::error::InvalidContextPackage;

std::unexpected<Error> invalid(const char* text) { return std::unexpected(Error(InvalidContextPackage{text})); }

// A package id names one package: a second recording must describe the same one. Features are
// ranking details of a later compile and may differ.
Result<void> check_same_package(Connection& conn, const PackageManifest& m) {
  auto scope = conn.one<std::string>("SELECT scope_key_hash FROM context_packages WHERE package_id = ?1", m.package_id);
  if (!scope) return detail::fail(std::move(scope.error()));
  if (!*scope || **scope != m.scope_key_hash) return invalid("package id reused with a different scope");

  using Item = std::pair<std::string, std::int64_t>;
  auto stored_items =
      conn.query<std::tuple<std::string, std::int64_t>>(
          "SELECT item_kind, open_id FROM context_package_items WHERE package_id = ?1", m.package_id);
  if (!stored_items) return detail::fail(std::move(stored_items.error()));
  std::set<Item> stored;
  for (auto& [kind, id] : *stored_items) stored.emplace(std::move(kind), id);
  std::set<Item> given;
  for (const auto& [kind, ids] : detail::item_lists(m)) {
    for (std::int64_t id : *ids) given.emplace(std::string(kind), id);
  }
  if (stored != given) return invalid("package id reused with different open references");

  using Counted = std::pair<std::string, std::int64_t>;
  auto stored_omissions = conn.query<std::tuple<std::string, std::int64_t>>(
      "SELECT reason, count FROM context_package_omissions WHERE package_id = ?1", m.package_id);
  if (!stored_omissions) return detail::fail(std::move(stored_omissions.error()));
  std::set<Counted> stored_counts;
  for (auto& [reason, count] : *stored_omissions) stored_counts.emplace(std::move(reason), count);
  std::set<Counted> given_counts;
  for (const Omission& o : m.omissions) {
    if (o.count != 0) given_counts.emplace(o.reason, detail::to_stored(o.count));
  }
  if (stored_counts != given_counts) return invalid("package id reused with different omissions");
  return {};
}

Result<void> insert_contents(Connection& conn, const PackageManifest& m) {
  for (const auto& [kind, ids] : detail::item_lists(m)) {
    for (std::int64_t id : *ids) {
      auto r = conn.execute(
          "INSERT INTO context_package_items (package_id, item_kind, open_id) VALUES (?1, ?2, ?3) "
          "ON CONFLICT DO NOTHING",
          m.package_id, kind, id);
      if (!r) return detail::fail(std::move(r.error()));
    }
  }
  // A feature row is written once; one the table refuses (a kind without features) is skipped.
  for (const ItemFeature& f : m.features) {
    auto r = conn.execute(
        "INSERT OR IGNORE INTO context_package_item_features "
        "(package_id, item_kind, open_id, score_millis, \"rank\", tier, section, truncated) "
        "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)",
        m.package_id, f.item_kind, f.open_id, f.score_millis, f.rank, f.tier, f.section, f.truncated);
    if (!r) return detail::fail(std::move(r.error()));
  }
  for (const Omission& o : m.omissions) {
    if (o.count == 0) continue;  // nothing was left out for this reason
    auto r = conn.execute(
        "INSERT INTO context_package_omissions (package_id, reason, count) VALUES (?1, ?2, ?3) "
        "ON CONFLICT (package_id, reason) DO UPDATE SET count = excluded.count",
        m.package_id, o.reason, detail::to_stored(o.count));
    if (!r) return detail::fail(std::move(r.error()));
  }
  return {};
}

// A delivery whose reason marks an offer awaits confirmation; any other is delivered at once.
std::uint8_t receipt_route(const PackageDelivery& d) {
  if (d.route_reason == REASON_AGENT_CONTEXT || d.route_reason == REASON_HUMAN_DELIVERY) return ROUTE_OFFERED;
  return d.human ? ROUTE_DELIVERED_HUMAN : ROUTE_DELIVERED_AGENT;
}

}  // namespace

Result<void> EngineStore::record_package_delivery_with_transitions(const PackageManifest& m,
                                                                   const PackageDelivery& delivery,
                                                                   std::span<const std::int64_t> transition_ids) {
  auto tx = conn_.transaction();
  if (!tx) return detail::fail(std::move(tx.error()));

  auto added = conn_.execute(
      "INSERT INTO context_packages "
      "(package_id, scope_key_hash, compiler_version, policy_version, created_at_ms, expires_at_ms, token_cost) "
      "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7) ON CONFLICT (package_id) DO NOTHING",
      m.package_id, m.scope_key_hash, m.compiler_version, m.policy_version, m.created_at_ms, m.expires_at_ms,
      detail::to_stored(m.token_cost));
  if (!added) return detail::fail(std::move(added.error()));
  if (*added == 0) {
    if (auto r = check_same_package(conn_, m); !r) return r;
  }
  if (auto r = insert_contents(conn_, m); !r) return r;

  const std::string_view destination = delivery.human ? "human" : "agent";
  auto inserted = conn_.execute(
      "INSERT INTO context_package_deliveries (package_id, destination, route_reason, delivered_at_ms) "
      "VALUES (?1, ?2, ?3, ?4) ON CONFLICT (package_id, destination, delivered_at_ms) DO NOTHING",
      m.package_id, destination, delivery.route_reason, delivery.delivered_at_ms);
  if (!inserted) return detail::fail(std::move(inserted.error()));
  auto delivery_id = conn_.one<std::int64_t>(
      "SELECT id FROM context_package_deliveries WHERE package_id = ?1 AND destination = ?2 AND delivered_at_ms = ?3",
      m.package_id, destination, delivery.delivered_at_ms);
  if (!delivery_id) return detail::fail(std::move(delivery_id.error()));
  if (!*delivery_id) return detail::fail(vesk_base::sqlite::Error{1, 1, "delivery row vanished after its insert"});

  const std::uint8_t route = receipt_route(delivery);
  for (std::int64_t transition_id : transition_ids) {
    auto r = conn_.execute(
        "INSERT INTO context_package_delivery_transitions (delivery_id, transition_id) VALUES (?1, ?2) "
        "ON CONFLICT DO NOTHING",
        **delivery_id, transition_id);
    if (!r) return detail::fail(std::move(r.error()));
    // Every call is a routing decision of its own, so its receipts are appended even for a repeat.
    if (auto rec = record(Receipt{transition_id, route, delivery.route_reason, delivery.delivered_at_ms, std::nullopt});
        !rec) {
      return rec;
    }
  }
  if (auto r = tx->commit(); !r) return detail::fail(std::move(r.error()));
  return {};
}

}  // namespace vesk_engine_store
