// The commands' ways into the two databases: reading needs no writer.
#pragma once

#include "vesk_daemon/error.h"
#include "vesk_engine_store/engine_store.h"
#include "vesk_store/store.h"

namespace vesk_daemon::cli {

// The main database read-only, its key fetched waiting out a locked keychain.
Result<vesk_store::StoreReader> open_main_readonly();
// The delivery database, its key fetched the same way.
Result<vesk_engine_store::EngineStore> open_delivery_database();

}  // namespace vesk_daemon::cli
