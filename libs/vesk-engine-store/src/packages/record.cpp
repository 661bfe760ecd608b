// Recording a package and one delivery of it, all in one transaction.
#include <set>
#include <string>
#include <tuple>
#include <utility>

#include "numeric.h"
#include "packages/kinds.h"
#include "vesk_base/try.h"
#include "vesk_engine_store/engine_store.h"

namespace vesk_engine_store {

namespace {

using vesk_sqlite::Connection;
using vesk_store::error::InvalidContextPackage;
using vesk_types::delivery::ReceiptRoute;

std::unexpected<Error> invalid(const char* text) { return std::unexpected(Error(InvalidContextPackage{text})); }

// A package id names one package: a second recording must describe the same one. Features are
// ranking details of a later compile and may differ.
Result<void> check_same_package(Connection& conn, const PackageManifest& m) {
  // Runs only after the package insert changed no rows. It compares the scope first, then the open
  // references, then the omissions. Versions, times and token cost are not compared.
  const auto scope =
      VESK_TRY(conn.one<std::string>("SELECT scope_key_hash FROM context_packages WHERE package_id = ?1", m.package_id));
  if (!scope || *scope != m.scope_key_hash) return invalid("package id reused with a different scope");

  using Item = std::pair<std::string, std::int64_t>;
  auto stored_items = VESK_TRY(conn.query<std::tuple<std::string, std::int64_t>>(
      "SELECT item_kind, open_id FROM context_package_items WHERE package_id = ?1", m.package_id));
  // Sets make the comparison independent of order and collapse duplicates: node id 7 listed twice
  // in the manifest equals a single stored row.
  std::set<Item> stored;
  for (auto& [kind, id] : stored_items) stored.emplace(std::move(kind), id);
  std::set<Item> given;
  for (const auto& [kind, ids] : detail::item_lists(m)) {
    for (std::int64_t id : *ids) given.emplace(std::string(kind), id);
  }
  if (stored != given) return invalid("package id reused with different open references");

  using Counted = std::pair<std::string, std::int64_t>;
  auto stored_omissions = VESK_TRY(conn.query<std::tuple<std::string, std::int64_t>>(
      "SELECT reason, count FROM context_package_omissions WHERE package_id = ?1", m.package_id));
  std::set<Counted> stored_counts;
  for (auto& [reason, count] : stored_omissions) stored_counts.emplace(std::move(reason), count);
  std::set<Counted> given_counts;
  for (const Omission& o : m.omissions) {
    // Zero counts are left out because insert_contents never stores them. A manifest with a zero
    // count for a reason still matches a package that has no row for that reason.
    if (o.count != 0) given_counts.emplace(o.reason, detail::to_stored(o.count));
  }
  if (stored_counts != given_counts) return invalid("package id reused with different omissions");
  return {};
}

// Also runs on a repeat recording, after the check has passed. Items are skipped on conflict, and
// omission counts are overwritten, with values the check found equal.
Result<void> insert_contents(Connection& conn, const PackageManifest& m) {
  for (const auto& [kind, ids] : detail::item_lists(m)) {
    for (std::int64_t id : *ids) {
      VESK_TRY(conn.execute(
          "INSERT INTO context_package_items (package_id, item_kind, open_id) VALUES (?1, ?2, ?3) "
          "ON CONFLICT DO NOTHING",
          m.package_id, kind, id));
    }
  }
  // A feature row is written once; one the table refuses (a kind without features) is skipped.
  for (const ItemFeature& f : m.features) {
    // OR IGNORE keeps the feature rows of the first recording; a later compile with different
    // scores leaves them unchanged.
    VESK_TRY(conn.execute(
        "INSERT OR IGNORE INTO context_package_item_features "
        "(package_id, item_kind, open_id, score_millis, \"rank\", tier, section, truncated) "
        "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)",
        m.package_id, f.item_kind, f.open_id, f.score_millis, f.rank, f.tier, f.section, f.truncated));
  }
  for (const Omission& o : m.omissions) {
    if (o.count == 0) continue;  // nothing was left out for this reason
    VESK_TRY(conn.execute(
        "INSERT INTO context_package_omissions (package_id, reason, count) VALUES (?1, ?2, ?3) "
        "ON CONFLICT (package_id, reason) DO UPDATE SET count = excluded.count",
        m.package_id, o.reason, detail::to_stored(o.count)));
  }
  return {};
}

// A delivery whose reason marks an offer awaits confirmation; any other is delivered at once.
ReceiptRoute receipt_route(const PackageDelivery& d) {
  using vesk_types::delivery::kReasonAgentContext;
  using vesk_types::delivery::kReasonHumanDelivery;
  // Offers get the offered route whichever the destination; any other reason routes by
  // destination.
  if (d.route_reason == kReasonAgentContext || d.route_reason == kReasonHumanDelivery) return ReceiptRoute::offered;
  return d.human ? ReceiptRoute::delivered_human : ReceiptRoute::delivered_agent;
}

}  // namespace

// Every step runs inside one transaction: the package, its contents, the delivery row, then one
// link and one receipt per transition. An error returns before the commit, so none of the writes
// stay.
Result<void> EngineStore::record_package_delivery_with_transitions(const PackageManifest& m,
                                                                   const PackageDelivery& delivery,
                                                                   std::span<const std::int64_t> transition_ids) {
  auto tx = VESK_TRY(conn_.transaction());

  const auto added = VESK_TRY(conn_.execute(
      "INSERT INTO context_packages "
      "(package_id, scope_key_hash, compiler_version, policy_version, created_at_ms, expires_at_ms, token_cost) "
      "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7) ON CONFLICT (package_id) DO NOTHING",
      m.package_id, m.scope_key_hash, m.compiler_version, m.policy_version, m.created_at_ms, m.expires_at_ms,
      detail::to_stored(m.token_cost)));
  // A package id that already exists must describe the same package, or the whole recording fails.
  if (added == 0) VESK_TRY(check_same_package(conn_, m));
  VESK_TRY(insert_contents(conn_, m));

  // This text matches the destination that deliveries_between filters on.
  const std::string_view destination = delivery.human ? "human" : "agent";
  // One package, destination and millisecond make one delivery; a repeat leaves the existing row
  // in place.
  VESK_TRY(conn_.execute(
      "INSERT INTO context_package_deliveries (package_id, destination, route_reason, delivered_at_ms) "
      "VALUES (?1, ?2, ?3, ?4) ON CONFLICT (package_id, destination, delivered_at_ms) DO NOTHING",
      m.package_id, destination, delivery.route_reason, delivery.delivered_at_ms));
  // The id is read back by the unique key because the insert may have done nothing on a repeat.
  const auto delivery_id = VESK_TRY(conn_.one<std::int64_t>(
      "SELECT id FROM context_package_deliveries WHERE package_id = ?1 AND destination = ?2 AND delivered_at_ms = ?3",
      m.package_id, destination, delivery.delivered_at_ms));
  if (!delivery_id) {
    // Getting here aborts the whole transaction.
    return std::unexpected(vesk_sqlite::Error{1, 1, "delivery row vanished after its insert"});
  }

  const ReceiptRoute route = receipt_route(delivery);
  // An empty span still records the package and the delivery, but no links and no receipts.
  for (std::int64_t transition_id : transition_ids) {
    VESK_TRY(conn_.execute(
        "INSERT INTO context_package_delivery_transitions (delivery_id, transition_id) VALUES (?1, ?2) "
        "ON CONFLICT DO NOTHING",
        *delivery_id, transition_id));
    // Every call is a routing decision of its own, so its receipts are appended even for a repeat.
    VESK_TRY(record(Receipt{transition_id, route, delivery.route_reason, delivery.delivered_at_ms, std::nullopt}));
  }
  // Only this commit makes the writes visible.
  VESK_TRY(tx.commit());
  return {};
}

}  // namespace vesk_engine_store
