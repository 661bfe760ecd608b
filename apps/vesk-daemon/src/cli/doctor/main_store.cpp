// The main database as the doctor reads it: read-only, with a key that is looked up, never made.
#include <fmt/format.h>

#include <system_error>

#include "cli/doctor/report_parts.h"
#include "vesk_base/try.h"
#include "vesk_daemon/keychain_wait.h"
#include "vesk_platform/keychain.h"
#include "vesk_store/key.h"
#include "vesk_store/store.h"

namespace vesk_daemon::cli::diagnostics::doctor_report {

Result<vesk_store::StoreReader> open_main_readonly() {
  const std::filesystem::path database = VESK_TRY(vesk_store::StoreReader::default_path());
  std::error_code ec;
  // A database that cannot even be looked at is left to the open to report.
  if (!std::filesystem::exists(database, ec) && !ec)
    return std::unexpected(
        Error(fmt::format("{} does not exist yet: the daemon creates it when it first starts", database.string())));
  auto keychain = vesk_platform::keychain::system_keychain();
  auto key = VESK_TRY(vesk_store::key::SqlKey::fetch(kMainStoreKeyService, *keychain));
  if (!key) return std::unexpected(missing_database_key(kMainStoreKeyService, database));
  return VESK_TRY(vesk_store::StoreReader::open_readonly(database, *key));
}

}  // namespace vesk_daemon::cli::diagnostics::doctor_report
