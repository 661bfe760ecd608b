// Context package, delivery and work-scope writes.
#include "vesk_daemon/writes/package_writes.h"

#include "vesk_daemon/daemon.h"

namespace vesk_daemon::writes {

Response run(Daemon&, write_ops::PersistPackage, std::int64_t) { return Response::error(std::string(kWriteNotServedYet)); }
Response run(Daemon&, write_ops::ConfirmAgentDelivery, std::int64_t) { return Response::error(std::string(kWriteNotServedYet)); }
Response run(Daemon&, write_ops::EstablishWorkScope, std::int64_t) { return Response::error(std::string(kWriteNotServedYet)); }
Response run(Daemon&, write_ops::RecordDeliveryOutcome, std::int64_t) { return Response::error(std::string(kWriteNotServedYet)); }

}  // namespace vesk_daemon::writes
