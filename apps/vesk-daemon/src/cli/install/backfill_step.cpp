// The history import step of `install --apply`: the main database's key and writer, then the
// agent-history import, which is still to be joined here.
#include "vesk_base/try.h"
#include "vesk_daemon/cli/install.h"
#include "vesk_daemon/clock.h"
#include "vesk_daemon/keychain_wait.h"
#include "vesk_store/key.h"
#include "vesk_store/store.h"

namespace vesk_daemon::cli::install {

Result<BackfillCounts> backfill_for_install(std::ostream& /*out*/) {
  // The key and the store are wiped and closed when this returns, before the write phase.
  const auto key = VESK_TRY(vesk_store::key::SqlKey::fetch_or_create(kMainStoreKeyService));
  auto store = VESK_TRY(vesk_store::Store::open_default(key, now_ms()));
  (void)store;
  return std::unexpected(Error("the agent-history import is not built yet"));
}

}  // namespace vesk_daemon::cli::install
