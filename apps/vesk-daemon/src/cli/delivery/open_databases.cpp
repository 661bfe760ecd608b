// The commands' ways into the two databases: reading needs no writer.
#include "cli/delivery/open_databases.h"

#include "vesk_base/try.h"
#include "vesk_daemon/keychain_wait.h"

namespace vesk_daemon::cli {

Result<vesk_store::StoreReader> open_main_readonly() {
  const auto path = VESK_TRY(vesk_store::StoreReader::default_path());
  const auto key = VESK_TRY(fetch_named_key_waiting_for_wake("vesk.store.user", path));
  return VESK_TRY(vesk_store::StoreReader::open_readonly(path, key));
}

Result<vesk_engine_store::EngineStore> open_delivery_database() {
  const auto path = VESK_TRY(vesk_engine_store::EngineStore::default_path());
  const auto key = VESK_TRY(fetch_named_key_waiting_for_wake("vesk.store.engine", path));
  return VESK_TRY(vesk_engine_store::EngineStore::open(path, key));
}

}  // namespace vesk_daemon::cli
