#pragma once
// Applying one rung in a transaction of its own, shared by migrate and rebaseline.

#include "vesk_base/sqlite/connection.h"
#include "vesk_store/error.h"
#include "vesk_store/migrate.h"

namespace vesk_store::migrate::detail {

// BEGIN DEFERRED, the rung's batch, optionally PRAGMA user_version = N, COMMIT. A failing batch
// is rolled back and reported as Migration from N-1 to N; any other failure as the SQLite error.
error::Result<void> apply_rung(vesk_base::sqlite::Connection& conn, const Rung& rung, bool set_version);

}  // namespace vesk_store::migrate::detail
