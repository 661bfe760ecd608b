// Keeping the delivery database consistent with the main database it points into.
#include "vesk_daemon/delivery/reconciliation.h"

#include <unordered_set>

#include "vesk_base/try.h"
#include "vesk_store/semantic/context_reference.h"

namespace vesk_daemon {
namespace {

using vesk_store::context::ContextReferenceKind;

// The ids of the set that still have a row of this kind; the first failed check is returned.
vesk_store::Result<std::unordered_set<std::int64_t>> still_existing(vesk_store::StoreReader& store,
                                                                    const std::unordered_set<std::int64_t>& ids,
                                                                    ContextReferenceKind kind) {
  // Makes one existence query per id and keeps the ids that still exist. The first failed query
  // returns its error, and the partial set is discarded.
  std::unordered_set<std::int64_t> kept;
  for (const auto id : ids) {
    if (VESK_TRY(store.context_reference_exists(kind, id))) kept.insert(id);
  }
  return kept;
}

}  // namespace

vesk_store::Result<std::size_t> reconcile_receipts(vesk_store::StoreReader& store,
                                                   vesk_engine_store::EngineStore& engine) {
  // Every live transition id in the main store is loaded and handed to the engine. The count
  // returned is the engine's.
  const auto live = VESK_TRY(store.semantic_transition_ids());
  return engine.reconcile(live);
}

vesk_store::Result<std::size_t> reconcile_context_packages(vesk_store::StoreReader& store,
                                                           vesk_engine_store::EngineStore& engine) {
  // The ids that stored packages point at, grouped by kind. Each group is checked against its own
  // kind of row below.
  const auto referenced = VESK_TRY(engine.package_references());
  vesk_engine_store::PackageReferences existing;
  // Kinds are checked one after another. A failure in any kind returns before reconcile_packages
  // runs, so the engine is changed only when every check succeeded.
  existing.nodes = VESK_TRY(still_existing(store, referenced.nodes, ContextReferenceKind::node));
  existing.states = VESK_TRY(still_existing(store, referenced.states, ContextReferenceKind::semantic_state));
  existing.frames = VESK_TRY(still_existing(store, referenced.frames, ContextReferenceKind::frame));
  existing.messages = VESK_TRY(still_existing(store, referenced.messages, ContextReferenceKind::session_message));
  existing.sightings = VESK_TRY(still_existing(store, referenced.sightings, ContextReferenceKind::sighting));
  // A contradiction item is a sighting.
  existing.contradictions = VESK_TRY(still_existing(store, referenced.contradictions, ContextReferenceKind::sighting));
  existing.transitions =
      VESK_TRY(still_existing(store, referenced.transitions, ContextReferenceKind::semantic_transition));
  // Only ids confirmed to still exist are passed on. The engine's count is returned.
  return engine.reconcile_packages(existing);
}

}  // namespace vesk_daemon
