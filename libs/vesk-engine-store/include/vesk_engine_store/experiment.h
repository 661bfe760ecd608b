#pragma once
// Hold-out experiments: the module owns the experiment tables and their upgrade.

#include "vesk_sqlite/connection.h"
#include "vesk_store/error.h"

namespace vesk_engine_store::experiment {

// Creates the experiment tables (upgrade 6 -> 7) when the file is below version 7.
vesk_store::Result<void> migrate(vesk_sqlite::Connection& conn);

}  // namespace vesk_engine_store::experiment
