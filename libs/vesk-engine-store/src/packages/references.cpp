// What the packages point at in user.db, and the removal of packages whose references are gone.
#include <set>
#include <string>
#include <tuple>

#include "numeric.h"
#include "packages/kinds.h"
#include "vesk_base/try.h"
#include "vesk_engine_store/engine_store.h"

namespace vesk_engine_store {

namespace {

constexpr const char* COVERED_BY_PACKAGE =
    "SELECT DISTINCT d.package_id, t.transition_id FROM context_package_delivery_transitions t "
    "JOIN context_package_deliveries d ON d.id = t.delivery_id";

}  // namespace

Result<PackageReferences> EngineStore::package_references() {
  PackageReferences refs;
  auto sets = detail::reference_sets(refs);
  const auto items = VESK_TRY(
      conn_.query<std::tuple<std::string, std::int64_t>>("SELECT item_kind, open_id FROM context_package_items"));
  for (const auto& [kind, id] : items) {
    if (auto* set = detail::of_kind(sets, kind)) set->insert(id);
  }
  const auto transitions = VESK_TRY(conn_.query<std::int64_t>(
      "SELECT transition_id FROM context_package_delivery_transitions "
      "UNION SELECT transition_id FROM attention_assignments"));
  refs.transitions.insert(transitions.begin(), transitions.end());
  return refs;
}

Result<std::size_t> EngineStore::reconcile_packages(const PackageReferences& existing) {
  auto sets = detail::reference_sets(existing);
  std::set<std::string> marked;

  const auto items = VESK_TRY(conn_.query<std::tuple<std::string, std::string, std::int64_t>>(
      "SELECT DISTINCT package_id, item_kind, open_id FROM context_package_items"));
  for (const auto& [package_id, kind, id] : items) {
    const auto* set = detail::of_kind(sets, kind);
    if (!set || !set->contains(id)) marked.insert(package_id);
  }

  // A package also goes when a transition its deliveries or assignments name is gone.
  for (const char* sql : {COVERED_BY_PACKAGE, "SELECT package_id, transition_id FROM attention_assignments"}) {
    const auto rows = VESK_TRY(conn_.query<std::tuple<std::string, std::int64_t>>(sql));
    for (const auto& [package_id, transition_id] : rows) {
      if (!existing.transitions.contains(transition_id)) marked.insert(package_id);
    }
  }

  // One delete per package, each committing on its own; the cascades take everything hanging from it.
  std::size_t deleted = 0;
  for (const std::string& package_id : marked) {
    deleted += detail::to_size(VESK_TRY(conn_.execute("DELETE FROM context_packages WHERE package_id = ?1", package_id)));
  }
  return deleted;
}

}  // namespace vesk_engine_store
