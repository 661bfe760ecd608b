// Keeping the delivery database consistent with the main database it points into.
#pragma once

#include <cstddef>

#include "vesk_engine_store/engine_store.h"
#include "vesk_store/store.h"

namespace vesk_daemon {

// Drops delivery receipts of transitions that no longer exist; how many were dropped.
vesk_store::Result<std::size_t> reconcile_receipts(vesk_store::StoreReader& store, vesk_engine_store::EngineStore& engine);

// Drops stored packages that point at anything no longer in the main database; how many.
vesk_store::Result<std::size_t> reconcile_context_packages(vesk_store::StoreReader& store,
                                                           vesk_engine_store::EngineStore& engine);

}  // namespace vesk_daemon
