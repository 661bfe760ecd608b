// The history import step of `install --apply`: with no daemon running, the command takes the
// daemon's instance lock and imports into the main database itself; a running daemon is the only
// writer and imports the history at its own hourly pass.
#include <variant>

#include "startup/instance_locks.h"
#include "vesk_base/try.h"
#include "vesk_daemon/cli/install.h"
#include "vesk_daemon/clock.h"
#include "vesk_daemon/keychain_wait.h"
#include "vesk_daemon/passes/backfill.h"
#include "vesk_store/key.h"
#include "vesk_store/store.h"

namespace vesk_daemon::cli::install {

inline constexpr std::string_view kDaemonImports =
    "a running daemon holds the main database and imports the agent history itself within the hour";

Result<BackfillCounts> backfill_for_install(std::ostream& out) {
  const auto state_dir = VESK_TRY(make_state_dir());
  // Held until the import is done, so that no daemon starts writing beside it.
  const auto locks = VESK_TRY(try_instance_locks(state_dir));
  if (const auto* held = std::get_if<LockHeld>(&locks)) {
    return std::unexpected(Error(std::string(kDaemonImports), Error(lock_held_text(held->file, held->agent_label))));
  }

  // The key and the store are wiped and closed when this returns, before the write phase.
  const auto key = VESK_TRY(vesk_store::key::SqlKey::fetch_or_create(kMainStoreKeyService));
  auto store = VESK_TRY(vesk_store::Store::open_default(key, now_ms()));
  const auto report = VESK_TRY(backfill_into(store, true, now_ms(), out));
  return BackfillCounts{.sessions = report.sessions, .new_sightings = report.sightings_written};
}

}  // namespace vesk_daemon::cli::install
