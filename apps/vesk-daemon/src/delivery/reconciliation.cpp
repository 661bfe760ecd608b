// Keeping the delivery database consistent with the main database it points into.
#include "vesk_daemon/delivery/reconciliation.h"

namespace vesk_daemon {

vesk_store::Result<std::size_t> reconcile_receipts(vesk_store::StoreReader&, vesk_engine_store::EngineStore&) {
  return 0;
}

vesk_store::Result<std::size_t> reconcile_context_packages(vesk_store::StoreReader&, vesk_engine_store::EngineStore&) {
  return 0;
}

}  // namespace vesk_daemon
