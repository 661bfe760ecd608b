#pragma once
// The handle of the delivery database engine.db: the ledger of context packages, their
// deliveries, the receipts of routing decisions and the learned switches of the delivery policy.
// It holds ids, hashes, versions, counts and codes only; the content stays in user.db.
//
// One thread uses an EngineStore at a time (the daemon keeps it behind a mutex). Nothing is
// cached: each method runs its statements when called.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "vesk_sqlite/connection.h"
#include "vesk_engine_store/package.h"
#include "vesk_engine_store/receipt.h"
#include "vesk_store/error.h"
#include "vesk_store/key.h"

namespace vesk_engine_store {

using vesk_store::Error;
using vesk_store::Result;

// The keychain service of the delivery database's key.
inline constexpr std::string_view KEY_SERVICE = "vesk.store.engine";

class EngineStore {
 public:
  // engine.db in the data directory, beside user.db.
  static Result<std::filesystem::path> default_path();

  // Opens (creating if needed) the file with the writer settings and brings its schema to the
  // newest version. The key is only lent.
  static Result<EngineStore> open(const std::filesystem::path& path, const vesk_store::key::SqlKey& key);
  static Result<EngineStore> open_default(const vesk_store::key::SqlKey& key);

  EngineStore(EngineStore&&) noexcept = default;
  EngineStore& operator=(EngineStore&&) noexcept = default;
  EngineStore(const EngineStore&) = delete;
  EngineStore& operator=(const EngineStore&) = delete;
  ~EngineStore() = default;

  const std::filesystem::path& path() const noexcept { return path_; }
  vesk_sqlite::Connection& conn() noexcept { return conn_; }

  // ---- receipts ----

  // Appends one receipt; only the table's checks apply.
  Result<void> record(const Receipt& receipt);
  // Appends (to_route, reason_code) when the transition's latest receipt has from_route; the new
  // receipt is never dated before that latest one. True when a receipt was appended.
  Result<bool> upgrade_receipt(std::int64_t transition_id, vesk_types::delivery::ReceiptRoute from_route,
                               vesk_types::delivery::ReceiptRoute to_route, std::int64_t reason_code,
                               std::int64_t at_ms);
  // Whether the transition must not be delivered again now.
  Result<bool> suppressed(std::int64_t transition_id, std::int64_t now_ms);
  // The number of distinct transitions with a receipt of `route` decided at or after `since_ms`.
  Result<std::size_t> delivered_since(vesk_types::delivery::ReceiptRoute route, std::int64_t since_ms);
  // Deletes every receipt of a transition not in `existing`; gives the number of receipts deleted.
  Result<std::size_t> reconcile(const std::unordered_set<std::int64_t>& existing);

  // ---- learned policy ----

  Result<void> set_policy(std::string_view key, std::int64_t value, std::string_view source, std::int64_t set_at_ms);
  // Deletes every switch; gives how many there were.
  Result<std::size_t> reset_policy();
  // Every switch, by key.
  Result<std::vector<PolicyParam>> policy_params();
  // Whether a reopened state of this class may be brought to the user (no switch: yes).
  Result<bool> policy_allows_human(std::string_view state_class);
  // "base" without switches, else 12 hex digits fingerprinting the keys and their values.
  Result<std::string> policy_version_suffix();

  // ---- context packages ----

  // Records the package (once; a later call must describe the same package) and one delivery of
  // it covering `transition_ids`, with a receipt per transition. All or nothing.
  Result<void> record_package_delivery_with_transitions(const PackageManifest& manifest, const PackageDelivery& delivery,
                                                        std::span<const std::int64_t> transition_ids);
  // The package read back whole; none for an unknown id.
  Result<std::optional<PackageInspection>> inspect_package(std::string_view package_id);
  // Newest first; the limit is kept between 1 and 200.
  Result<std::vector<DeliverySummary>> recent_deliveries(std::size_t limit);
  // The number of deliveries to the coding agent (human: to the user) made in [from_ms, to_ms).
  Result<std::size_t> deliveries_between(bool human, std::int64_t from_ms, std::int64_t to_ms);
  // Everything the file points at in user.db.
  Result<PackageReferences> package_references();
  // Deletes every package with a reference outside `existing`; gives the number of packages deleted.
  Result<std::size_t> reconcile_packages(const PackageReferences& existing);

 private:
  EngineStore(std::filesystem::path path, vesk_sqlite::Connection conn);

  std::filesystem::path path_;
  vesk_sqlite::Connection conn_;
};

}  // namespace vesk_engine_store
