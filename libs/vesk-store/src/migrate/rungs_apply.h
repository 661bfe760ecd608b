#pragma once
// Applying one rung: inside a transaction the caller holds, or in one of its own.

#include "vesk_sqlite/connection.h"
#include "vesk_store/error.h"
#include "vesk_store/migrate.h"

namespace vesk_store::migrate::detail {

// The rung's batch, then PRAGMA user_version = N when `set_version`, in the caller's open
// transaction. A failing batch is reported as Migration from N-1 to N, any other failure as the
// SQLite error; rolling back is the caller's.
error::Result<void> run_rung(vesk_sqlite::Connection& conn, const Rung& rung, bool set_version);

// run_rung in a transaction of its own, committed on success and rolled back on failure.
error::Result<void> apply_rung(vesk_sqlite::Connection& conn, const Rung& rung, bool set_version);

}  // namespace vesk_store::migrate::detail
